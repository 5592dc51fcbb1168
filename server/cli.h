#pragma once
// The command line of lousaviva-conta: serving, and the administration subcommands
// over the same data folder and database.

#include <cstdio>
#include <string>
#include <vector>

namespace server {

// Runs the command line; the process's exit status. Passwords come from `in`; messages
// go to `out` and `err`.
int run_command_line(const std::vector<std::string>& args, FILE* in, FILE* out, FILE* err);

}  // namespace server
