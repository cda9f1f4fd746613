/*
 * Returns string literals joined at compile time, so callers never free the pointers.
 */
#include "buildinfo.h"

#include "buildcommit.h"

const char* quorvaneVersion()
{
    return QUORVANE_VERSION_TEXT;
}

const char* quorvaneCommit()
{
    return QUORVANE_COMMIT;
}

const char* quorvaneBuildText()
{
    return "v" QUORVANE_VERSION_TEXT " (commit " QUORVANE_COMMIT ")";
}
