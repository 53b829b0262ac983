// The names the record's writer and reader share: the format's version, a case's status and a
// candidate's verdict as the record spells them.
#include "sweeprecord/sweeprecord.h"

const int recordFormatVersion = 5;
const char* const recordStatusNames[] = {"ok",          "wrong",   "undefined",
                                         "unsupported", "crashed", "hung"};
const char* const recordVerdictNames[] = {"within", "undecided", "slower",
                                          "out",    "about",     "cannot-tell"};
