#include "buildinfo.h"

const char* quorvaneVersion()
{
    return "2.3.0";
}

const char* quorvaneBuildText()
{
    return "v2.3.0 (build 142, 09ae5a0)";
}
