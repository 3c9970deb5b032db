/*
 * Hands the arguments to run_application and exits with its result.
 */
#include "app.h"

int main(int argc, char** argv) { return korvel::gtk::run_application(argc, argv); }
