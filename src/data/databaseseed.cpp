#include "database.h"

// First-run data for a brand-new till (categories, sample products and the
// first administrator).
void Database::insertSampleData()
{
}
