/*
 * Process entry point; everything runs inside rz::program_entry.
 */
#include "app/startup.h"

// program_entry never returns, so main needs no return statement.
int main() { rz::program_entry(); }
