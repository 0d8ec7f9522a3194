// karvelon-drive: the program as it starts for a user, with the tests' driver
// on its standard input (testdriver.h). Built for the tests only, never installed.
#include "testdriver.h"

#include "app/Osnovn_Unit.h"
#include "app/program.h"

int main(int argc, char **argv)
{
    return kv::RunProgram(argc, argv, [](kv::TAForm1 &window) { new kv::TestDriver(window); });
}
