/*
 * Starts the program by handing the command line to RunProgram and returning its exit status.
 */
#include "app/program.h"

int main(int argc, char **argv) { return kv::RunProgram(argc, argv); }
