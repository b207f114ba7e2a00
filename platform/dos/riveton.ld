/* platform/dos/riveton.ld: RIVETON.COM.
 *
 * DOS loads the file at CS:0100h. The code comes first, from 0100h; the data image
 * follows on a paragraph boundary and becomes the data segment (offset 0 there), with
 * the bss, the text store and the stack above it. The link fails when the code or the
 * data outgrows its 64 KiB segment, or leaves the text store less than it needs.
 *
 * The one data segment, 64 KiB, holds from offset 0: 16 bytes that nothing uses, the
 * read-only data and the data, the bss, the text store, and STACK_RESERVE bytes of
 * stack at its top. The text store takes what the others leave, from _heap_start to
 * _store_end: 48 KiB (0xC000) when the data and the bss take 10 KiB, as the map file
 * beside RIVETON.elf shows. It must leave at least SMALLEST_TEXT_STORE, which comes
 * from the link command: platform/dos/CMakeLists.txt computes it from the largest
 * reply RIVETON.COM must take (DOS_REPLY_LINES lines of DOS_LINE_LENGTH characters)
 * and the rest a run keeps in the store. More lines there, or more data or bss here,
 * fail the link at the last ASSERT below.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_RESERVE = 0x1800;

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
         "RIVETON.COM: the data segment leaves the text store less than SMALLEST_TEXT_STORE, the room for the largest reply (DOS_REPLY_LINES in platform/dos/CMakeLists.txt); the map file tells what the data and the bss take")
}
