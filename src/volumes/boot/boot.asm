; Boot program of the diskettes BRIMVALE formats. It sits in the boot
; sector from byte 62 (the jump at byte 0 leads here) and must end before
; byte 510, where the 55h AAh signature lies.
;
; The diskette holds no system. When the PC starts from it, the program
; moves the boot sector out of the way, then tries the first hard disk: if
; its first sector can be read and carries the signature, that sector is
; started as if the PC had booted from the hard disk. Otherwise it asks for
; another diskette, waits for a key and restarts the bootstrap.

        cpu     8086
        bits    16

LOAD    equ     0x7C00          ; where the BIOS loads a boot sector
MOVED   equ     0x0600          ; where this sector moves to
START   equ     62              ; offset of this program in the sector

        org     LOAD + START

; Addresses after the move.
%define AT(label) ((label) - LOAD + MOVED)

begin:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, LOAD
        mov     ds, ax
        mov     es, ax
        sti
        cld

        ; Copy the whole sector to 0000:0600, so the hard disk's sector can
        ; be read to 0000:7C00, and continue there.
        mov     si, LOAD
        mov     di, MOVED
        mov     cx, 256
        rep     movsw
        jmp     0:AT(moved)

moved:
        ; Reset the first hard disk; its answer does not matter, the read
        ; below tells whether the disk is there.
        mov     dl, 0x80
        xor     ah, ah
        int     0x13

        ; Read cylinder 0, head 0, sector 1 of the first hard disk to 0000:7C00.
        mov     ax, 0x0201
        mov     bx, LOAD
        mov     cx, 0x0001
        mov     dx, 0x0080
        int     0x13
        jc      no_system
        cmp     word [LOAD + 510], 0xAA55
        jne     no_system

        ; Start the hard disk's boot sector with the drive number in DL, as
        ; the BIOS would.
        mov     dl, 0x80
        jmp     0:LOAD

no_system:
        mov     si, AT(message)
.next:
        lodsb
        or      al, al
        jz      .shown
        mov     ah, 0x0E        ; teletype output
        mov     bx, 0x0007      ; page 0, grey on black
        int     0x10
        jmp     .next
.shown:
        xor     ah, ah          ; wait for a key
        int     0x16
        mov     ax, 0x0002      ; video mode 2: 80x25 text
        int     0x10
        int     0x19            ; restart the bootstrap

message:
        db      13, 10, "         No system found to boot", 13, 10
        db      "Replace diskette and press any key to try again.", 0

        ; Fill up to the signature; nasm refuses a negative count, so a
        ; program that grows too large does not assemble.
        times   (510 - START) - ($ - $$) db 0
