// tests/dos/snap_machine.S: the INT 16h hook and the EXEC call of SNAP.COM.
    .code16gcc
    .text

// The hook. A read of a key (AH 00h or 10h) is served by ServeKey on SNAP's own
// stack and data segment; a peek (AH 01h or 11h) finds no key waiting; every other
// function goes on to the BIOS.
    .globl KeyboardHook
KeyboardHook:
    .code16
    cmp $0x00, %ah
    je .Lread
    cmp $0x10, %ah
    je .Lread
    cmp $0x01, %ah
    je .Lpeek
    cmp $0x11, %ah
    je .Lpeek
    ljmp *%cs:previous_keyboard_vector
.Lpeek:
    // IRET would restore the caller's flags: return with ZF set instead.
    xor %ax, %ax
    sti
    lret $2
.Lread:
    // Onto SNAP's own stack and data segment: C++ wants SS = DS.
    mov %ss, %cs:caller_ss
    mov %esp, %cs:caller_esp
    mov %cs:data_segment, %ax
    mov %ax, %ss
    mov $hook_stack + 2048, %esp
    pushal
    push %ds
    push %es
    mov %ax, %ds
    mov %ax, %es
    calll ServeKey                // gives the key in AX
    mov %ax, %cs:served_key
    pop %es
    pop %ds
    popal
    mov %cs:caller_ss, %ss
    mov %cs:caller_esp, %esp
    mov %cs:served_key, %ax
    iret
    .code16gcc

    .globl previous_keyboard_vector
previous_keyboard_vector:
    .word 0, 0
caller_ss:
    .word 0
caller_esp:
    .long 0
served_key:
    .word 0

// The INT 21h hook of /DOS1: DOS as DOS 1 knows it. The version call (30h) is answered
// as DOS 1 answers a function it does not have (AL 0); a call of a function that came
// with DOS 2 (above 2Eh) from any code but SNAP's own is written down in dos2_calls
// (the first 16) and then made.
    .globl Dos1Hook
Dos1Hook:
    .code16
    cmp $0x30, %ah
    je .Lversion
    cmp $0x2E, %ah
    jbe .Lpass
    push %bp
    mov %sp, %bp
    push %bx
    mov %cs, %bx
    cmp 4(%bp), %bx              // the caller's CS, in the interrupt's frame
    je .Lwritten
    mov %cs:dos2_call_count, %bx
    cmp $16, %bx
    jae .Lwritten
    mov %ah, %cs:dos2_calls(%bx)
    incw %cs:dos2_call_count
.Lwritten:
    pop %bx
    pop %bp
.Lpass:
    ljmp *%cs:previous_dos_vector
.Lversion:
    xor %al, %al
    iret
    .code16gcc

    .globl previous_dos_vector, dos2_calls, dos2_call_count
previous_dos_vector:
    .word 0, 0
dos2_calls:
    .fill 16, 1, 0
dos2_call_count:
    .word 0

// unsigned ResizeProgramMemory(unsigned paragraphs): the program's memory block (from
// its PSP, which is CS) made this size; 0 when DOS agreed.
    .globl ResizeProgramMemory
ResizeProgramMemory:
    pushl %ebx
    pushw %es
    movw %cs, %ax
    movw %ax, %es
    movw 10(%esp), %bx
    movb $0x4A, %ah
    int $0x21
    sbbl %eax, %eax
    popw %es
    popl %ebx
    retl

// unsigned RunChild(const char* program, const void* parameterBlock): EXEC (4B00h);
// gives the child's exit code, or 0xFFFF when it could not be started. DOS 2 keeps
// neither SS:SP nor the other registers, so everything is saved in the code segment.
    .globl RunChild
RunChild:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl 24(%esp), %edx
    movl 28(%esp), %ebx
    movw %ss, %cs:saved_ss
    movl %esp, %cs:saved_esp
    movw $0x4B00, %ax
    int $0x21
    cli
    movw %cs:saved_ss, %ss
    movl %cs:saved_esp, %esp
    sti
    popw %es
    popw %ds
    jc .Lnot_started
    movb $0x4D, %ah
    int $0x21
    xorb %ah, %ah
    jmp .Lran
.Lnot_started:
    movw $0xFFFF, %ax
.Lran:
    movzwl %ax, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
saved_ss:
    .word 0
saved_esp:
    .long 0

    .section .note.GNU-stack, "", @progbits
