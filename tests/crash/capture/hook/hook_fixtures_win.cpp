#include "tests/crash/capture/hook/hook_fixtures_win.h"

asm(R"(
    .text
    .p2align 4
    .globl @ShortBranchTarget@4
@ShortBranchTarget@4:
    testl %ecx, %ecx
    jz 1f
    js 2f
    leal 1(%ecx), %eax
    ret
1:  movl $100, %eax
    ret
2:  movl $-1, %eax
    ret

    .p2align 4
    .globl @NearBranchTarget@4
@NearBranchTarget@4:
    testl %ecx, %ecx
    .byte 0x0f, 0x85
    .long 1f - . - 4
    movl $7, %eax
    ret
1:  leal 2(%ecx), %eax
    ret

    .p2align 4
    .globl _ThunkedTarget
_ThunkedTarget:
    movl 4(%esp), %eax
    leal (%eax,%eax,2), %eax
    ret

    .p2align 4
    .globl _ThunkToTarget
_ThunkToTarget:
    jmp *_ThunkSlot

    .p2align 4
    .globl _TinyRoutine
    .globl _NextRoutine
_TinyRoutine:
    xorl %eax, %eax
    ret
_NextRoutine:
    movl $5, %eax
    ret

    .p2align 4
    .globl _SizedRoutine
_SizedRoutine:
    pushl %ebp
    movl %esp, %ebp
    movl $0, -4(%ebp)
    leave
    ret
    .p2align 4

    .data
    .p2align 2
_ThunkSlot:
    .long _ThunkedTarget
    .text
)");
