// The folders of the data set that must exist even with nothing in them.
#include "tools/hmdata/data_out.h"

bool WriteFolders(const DataOut& out)
{
    return out.MakeFolder("data") && out.MakeFolder("data\\save");
}
