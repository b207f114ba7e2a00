/* platform/dos/riveton.ld: RIVETON.COM.
 *
 * DOS loads the file at CS:0100h. The code comes first, from 0100h; the data image
 * follows on a paragraph boundary and becomes the data segment (offset 0 there), with
 * the bss, the text store and the stack above it. The link fails when the code or the
 * data outgrows its 64 KiB segment, or leaves the text store less than it needs.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_RESERVE = 0x1800;
/* SMALLEST_TEXT_STORE comes from the link command: for RIVETON.COM, room for a reply
 * of 500 body lines of 79 characters with its header, lists and paths. */

SECTIONS
{
  .text 0x100 : AT(0x100)
  {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  _code_end = .;
  _data_offset_in_code = ALIGN(16);
  _data_paragraph = _data_offset_in_code >> 4;

  .data 0 : AT(_data_offset_in_code)
  {
    /* Nothing lives at offset 0, so that a null pointer names no object. */
    . = 16;
    *(.rodata .rodata.*)
    *(.data.rel.ro .data.rel.ro.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(.init_array .init_array.*))
    __init_array_end = .;
    *(.data .data.*)
  }
  .bss (NOLOAD) :
  {
    . = ALIGN(4);
    _bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    _bss_end = .;
  }
  _heap_start = _bss_end;
  _store_end = 0x10000 - STACK_RESERVE;

  /* Position-independent code and dynamic relocations have no place in a .COM. */
  .unused_linkage (NOLOAD) : { *(.got) *(.got.plt) *(.igot.plt) *(.iplt) *(.rel.*) }
  ASSERT(SIZEOF(.unused_linkage) == 0, "RIVETON.COM: code that needs a GOT or relocations at run time")

  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }

  ASSERT(_code_end <= 0xFFF0, "RIVETON.COM: the code outgrows its segment")
  ASSERT(_heap_start + SMALLEST_TEXT_STORE <= _store_end,
         "RIVETON.COM: the data segment leaves too little room for the text store")
}
