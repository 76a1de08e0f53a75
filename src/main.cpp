/*
 * Hands the command line to the start-up code and exits with its status.
 */
#include "lib/startup.h"

int main(int argc, char** argv) {
  return scrivane::run_application(argc, argv);
}
