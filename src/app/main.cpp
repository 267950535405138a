/*
 * Hands the command line to start_program and returns its exit code.
 */
#include "startup/start_up.h"

int main(int argc, char** argv) {
    return vesk::start_program(argc, argv);
}
