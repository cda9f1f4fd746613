#include "buildinfo.h"

const char* quorvaneVersion()
{
    return "0.1.0";
}
