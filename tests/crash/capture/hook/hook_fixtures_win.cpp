/*
 * Emits the fixture routines in one assembly block, so that their entry bytes are exactly as
 * written. The fastcall routines carry the decorated @Name@4 form and take their argument in ecx,
 * while the others use a leading underscore. The counters and the thunk's pointer live in .data,
 * and the block switches back to .text at its end.
 */
#include "tests/crash/capture/hook/hook_fixtures_win.h"

// Extra global labels share addresses with branch targets, so tests can compare against them. The
// jnz of NearBranchTarget is written as raw bytes with a rel32, so the assembler cannot shrink it
// to a short branch. ParkedReturn ends the thread with ExitThread(0) through the import pointer.
asm(R"(
    .text
    .p2align 4
    .globl @ShortBranchTarget@4
    .globl _ShortBranchZero
    .globl _ShortBranchNegative
@ShortBranchTarget@4:
    testl %ecx, %ecx
    jz 1f
    js 2f
    leal 1(%ecx), %eax
    ret
1:
_ShortBranchZero:
    movl $100, %eax
    ret
2:
_ShortBranchNegative:
    movl $-1, %eax
    ret

    .p2align 4
    .globl @CountedTarget@4
@CountedTarget@4:
    testl %ecx, %ecx
    pause
    js 1f
    pushl %ebx
    movl %ecx, %ebx
    lock incl _CountedCalls
    leal 1(%ebx), %eax
    popl %ebx
    ret
1:  lock incl _CountedCalls
    movl $-1, %eax
    ret

    .p2align 4
    .globl _ParkedReturn
_ParkedReturn:
    movl %eax, _ParkedResult
    pushl $0
    call *__imp__ExitThread@4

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
    .globl _CountedCalls
_CountedCalls:
    .long 0
    .globl _ParkedResult
_ParkedResult:
    .long 0
    .text
)");
