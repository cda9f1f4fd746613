#pragma once

// The program's version text, as shown to users and sent to peers.
const char* quorvaneVersion();
