#pragma once

// The program's version text, as shown to users and sent to peers: the
// project version the build was configured with.
const char* quorvaneVersion();

// The commit the program was built from (short hash), "unknown" when the
// build had no repository to ask.
const char* quorvaneCommit();

// The version with its commit, as the About box shows it:
// "v2.3.0 (commit 1a2b3c4)".
const char* quorvaneBuildText();
