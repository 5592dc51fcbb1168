#pragma once
// Code we compile but did not write (the stb single-file libraries) is built between these
// two markers: its warnings are not ours to fix, and -Werror must not stop the build on them.

#define LV_FOREIGN_CODE_BEGIN                                            \
    _Pragma("GCC diagnostic push")                                       \
    _Pragma("GCC diagnostic ignored \"-Wall\"")                          \
    _Pragma("GCC diagnostic ignored \"-Wextra\"")                        \
    _Pragma("GCC diagnostic ignored \"-Wsign-compare\"")                 \
    _Pragma("GCC diagnostic ignored \"-Wunused-function\"")              \
    _Pragma("GCC diagnostic ignored \"-Wmissing-field-initializers\"")

#define LV_FOREIGN_CODE_END _Pragma("GCC diagnostic pop")
