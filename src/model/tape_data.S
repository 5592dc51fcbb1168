/* The candle tape, carried in the read-only data of the image. The build
   passes the path of the record file as LV_TAPE_FILE. x86-64 Windows symbols
   carry no leading underscore, so one spelling serves both targets. */

#if defined(__ELF__)
    .section .rodata.lv_tape, "a", @progbits
#elif defined(_WIN32)
    .section .rdata, "dr"
#else
    .section .rodata
#endif
    .balign 16
    .globl lv_tape_begin
lv_tape_begin:
    .incbin LV_TAPE_FILE
    .globl lv_tape_end
lv_tape_end:
    .byte 0

#if defined(__ELF__)
    .section .note.GNU-stack, "", @progbits
#endif
