// platform/dos/startup.S: the start of RIVETON.COM and the glue that C++ cannot
// express: the interrupt calls, the critical-error and Ctrl-C handlers, the jump back
// to the top level, and access to memory outside the data segment.
//
// Layout: DOS loads the .COM at CS:0100h. The code runs in CS; the data image follows
// the code in the file, on a paragraph boundary, and the start-up makes that
// paragraph the data segment: DS = SS = ES for the whole run (C++ relies on it), with
// the bss, the text store and the stack above the data image. Code addresses are CS
// offsets, data addresses DS offsets.
    .code16gcc

    .section .startup, "ax"
    .globl _start
_start:
    // Refuse an 8086 or a 286 in code that they can run: FLAGS bits 12-15 are fixed to 1
    // on an 8086 and to 0 in real mode on a 286.
    .code16
    pushf
    pop %ax
    and $0x0FFF, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je .Lnot386
    or $0xF000, %ax
    push %ax
    popf
    pushf
    pop %ax
    test $0xF000, %ax
    jz .Lnot386
    .code16gcc

    // A 64 KiB data segment must fit below the top of the memory DOS gave us.
    movw %cs, %ax
    addw $_data_paragraph, %ax
    movw %cs:2, %bx              // PSP: the segment just past the program's memory
    subw %ax, %bx
    cmpw $0x1000, %bx
    jb .Lno_memory
    movw %ax, %cs:data_segment

    // The command tail lives in the PSP (CS:80h); copy it into the data segment before
    // anything can use the PSP's disk transfer area.
    movw %ax, %es
    movl $dos_command_tail, %edi
    movl $0x80, %esi
    movl $128, %ecx
    cld
    rep movsb %cs:(%esi), %es:(%edi)

    movw %ax, %ds
    cli
    movw %ax, %ss
    movl $0xFFFC, %esp           // the high half zero: g++ addresses through all of ESP
    sti

    // Zero the bss.
    movl $_bss_start, %edi
    movl $_bss_end, %ecx
    subl %edi, %ecx
    xorb %al, %al
    rep stosb

    // Global constructors.
    movl $__init_array_start, %ebx
.Linit:
    cmpl $__init_array_end, %ebx
    jae .Linit_done
    calll *(%ebx)
    addl $4, %ebx
    jmp .Linit
.Linit_done:
    calll DosStart               // never returns: the run ends through DosExit

    .code16
.Lnot386:
    push %cs
    pop %ds
    mov $.Lnot386_text, %dx
    mov $0x09, %ah
    int $0x21
    int $0x20                    // DOS 1 has no 4Ch; INT 20h wants CS = PSP, as here
.Lno_memory:
    push %cs
    pop %ds
    mov $.Lno_memory_text, %dx
    mov $0x09, %ah
    int $0x21
    int $0x20
.Lnot386_text:
    .ascii "RIVETON needs a 386 or a later processor.\r\n$"
.Lno_memory_text:
    .ascii "RIVETON needs 64 KB more memory than there is free.\r\n$"
    .code16gcc

    // The data segment, where interrupt handlers find it.
    .globl data_segment
data_segment:
    .word 0

    .text

// ---- Interrupt calls -------------------------------------------------------------
//
// void CallInterrupt21(Registers*), CallInterrupt10(Registers*), CallInterrupt16(
// Registers*): loads AX BX CX DX SI DI from the record, calls the interrupt, and puts
// back AX BX CX DX SI DI, ES and FLAGS into it. DS, ES, EBP, EBX, ESI and EDI are as
// they were afterwards, whatever the call did to them.
    .macro INTERRUPT_CALL name, number
    .globl \name
\name:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl 8(%ebp), %edi
    movw 0(%edi), %ax
    movw 2(%edi), %bx
    movw 4(%edi), %cx
    movw 6(%edi), %dx
    movw 8(%edi), %si
    movw 10(%edi), %di
    pushl %ebp
    int $\number
    popl %ebp
    pushfw
    pushw %es
    pushw %di
    movw %cs:data_segment, %di
    movw %di, %ds
    movl 8(%ebp), %edi
    movw %ax, 0(%edi)
    movw %bx, 2(%edi)
    movw %cx, 4(%edi)
    movw %dx, 6(%edi)
    movw %si, 8(%edi)
    popw %ax
    movw %ax, 10(%edi)
    popw %ax
    movw %ax, 12(%edi)
    popw %ax
    movw %ax, 14(%edi)
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
    .endm

    INTERRUPT_CALL CallInterrupt21, 0x21
    INTERRUPT_CALL CallInterrupt10, 0x10
    INTERRUPT_CALL CallInterrupt16, 0x16

// void SetInterruptVector(unsigned number, unsigned segment, unsigned offset)
    .globl SetInterruptVector
SetInterruptVector:
    pushw %ds
    movb 6(%esp), %al
    movb $0x25, %ah
    movw 14(%esp), %dx
    movw 10(%esp), %ds
    int $0x21
    popw %ds
    retl

// unsigned CodeSegment(): the segment the handlers below live in.
    .globl CodeSegment
CodeSegment:
    xorl %eax, %eax
    movw %cs, %ax
    retl

// ---- The critical-error handler (INT 24h) -----------------------------------------
//
// DOS calls it when a drive or device cannot complete a transfer. It never asks the
// user: it records what DOS reports and answers so that the call comes back to the
// program, whose caller finds the record and treats the call as failed whatever DOS
// then says. The answer is dos_critical_answer: 3, fail, on DOS 3 and later; 0, ignore,
// on DOS 2, which has no fail. On DOS 3 and later AH tells which answers DOS allows
// (bit 3 fail, bit 5 ignore); a fail that is not allowed DOS turns into abort and ends
// the program itself, without the end of the run. So where fail is not allowed and
// ignore is, the answer is ignore; where neither is, nothing better than fail is left.
    .globl CriticalErrorHandler
CriticalErrorHandler:
    pushw %ds
    pushw %bx
    movw %cs:data_segment, %bx
    movw %bx, %ds
    movb %ah, dos_critical_error + 1
    movw %di, %bx
    movb %bl, dos_critical_error + 2
    movb $1, dos_critical_error
    movb dos_critical_answer, %al
    cmpb $3, %al
    jne .Lanswer
    testb $0x08, %ah             // fail allowed
    jnz .Lanswer
    testb $0x20, %ah             // ignore allowed
    jz .Lanswer
    xorb %al, %al
.Lanswer:
    popw %bx
    popw %ds
    iretw

// unsigned RaiseCriticalError(unsigned flags, unsigned code): calls the installed
// INT 24h handler as DOS calls it for a disk (AH the flags, AL drive C:, DI the code)
// and gives its answer (AL). For the test build that injects critical errors.
    .globl RaiseCriticalError
RaiseCriticalError:
    pushl %ebp
    pushl %esi
    pushl %edi
    movb 16(%esp), %ah
    movb $2, %al
    movw 20(%esp), %di
    xorl %esi, %esi
    int $0x24
    movzbl %al, %eax
    popl %edi
    popl %esi
    popl %ebp
    retl

// Ctrl-C and Ctrl-Break reach no handler of DOS's while RIVETON runs.
    .globl ControlCHandler
ControlCHandler:
    iretw

// ---- The top level -----------------------------------------------------------------
//
// int SaveTopLevel(TopLevelJump*): returns 0, and again 1 from JumpToTopLevel.
    .globl SaveTopLevel
SaveTopLevel:
    movl 4(%esp), %eax
    movl %ebx, 0(%eax)
    movl %esi, 4(%eax)
    movl %edi, 8(%eax)
    movl %ebp, 12(%eax)
    leal 4(%esp), %ecx
    movl %ecx, 16(%eax)
    movl (%esp), %ecx
    movl %ecx, 20(%eax)
    xorl %eax, %eax
    retl

// void JumpToTopLevel(TopLevelJump*)
    .globl JumpToTopLevel
JumpToTopLevel:
    movl 4(%esp), %edx
    movl 0(%edx), %ebx
    movl 4(%edx), %esi
    movl 8(%edx), %edi
    movl 12(%edx), %ebp
    movl 16(%edx), %esp
    movl $1, %eax
    jmpl *20(%edx)

// ---- Memory outside the data segment -------------------------------------------------
//
// unsigned ReadFarByte(unsigned segment, unsigned offset), ReadFarWord(...),
// void WriteFarWord(unsigned segment, unsigned offset, unsigned value)
    .globl ReadFarByte
ReadFarByte:
    movw 4(%esp), %fs
    movl 8(%esp), %edx
    xorl %eax, %eax
    movb %fs:(%edx), %al
    retl

    .globl ReadFarWord
ReadFarWord:
    movw 4(%esp), %fs
    movl 8(%esp), %edx
    xorl %eax, %eax
    movw %fs:(%edx), %ax
    retl

    .globl WriteFarWord
WriteFarWord:
    movw 4(%esp), %fs
    movl 8(%esp), %edx
    movw 12(%esp), %ax
    movw %ax, %fs:(%edx)
    retl

// void FillFarWords(unsigned segment, unsigned offset, unsigned value, unsigned count)
    .globl FillFarWords
FillFarWords:
    pushl %edi
    pushw %es
    movw 10(%esp), %es
    movl 14(%esp), %edi
    movw 18(%esp), %ax
    movl 22(%esp), %ecx
    cld
    rep stosw
    popw %es
    popl %edi
    retl

// void ExitToDos(unsigned status)
    .globl ExitToDos
ExitToDos:
    movb 4(%esp), %al
    movb $0x4C, %ah
    int $0x21

// void EndWithoutStatus(): the end DOS 1 has too (it has no 4Ch), for the refusal of a
// DOS that is too old. INT 20h wants CS to be the PSP, as it is in a .COM.
    .globl EndWithoutStatus
EndWithoutStatus:
    int $0x20

    .section .note.GNU-stack, "", @progbits
