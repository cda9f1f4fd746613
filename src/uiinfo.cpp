#include "buildinfo.h"

// Name shown in window titles.
const char* quorvaneProductName()
{
    return "Quorvane POS";
}
