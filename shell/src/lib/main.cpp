/*
 * Hands the arguments to vorn::run and exits with the status it returns.
 */
#include "lib/app.h"

int main(int argc, char** argv) { return vorn::run(argc, argv); }
