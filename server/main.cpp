// lousaviva-conta: the account service of Lousaviva.

#include "server/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return server::run_command_line(args, stdin, stdout, stderr);
}
