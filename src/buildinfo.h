#pragma once

// The program's version text, as shown to users and sent to peers.
const char* quorvaneVersion();

// The version with its build, as the About box shows it.
const char* quorvaneBuildText();
