#!/usr/bin/env python3
"""Cuts one face of a font file (or of a collection) down to the characters of the program's
texts and gives it a family of its own, so that the program maps a few hundred glyphs instead
of a collection's twenty megabytes. Outlines, hints, the default layout features and metrics
are kept as they are: what is drawn with the cut face is what the whole face draws.

    subset-font.py characters OUTPUT TEXT-FILE...
        every character of the text files, once, into OUTPUT (left untouched when the set
        has not changed, so that an edit elsewhere in a source does not cut the faces again)
    subset-font.py face FONT FACE-NUMBER FAMILY CHARACTERS OUTPUT
        the face FACE-NUMBER of FONT with the characters of the file CHARACTERS (those the
        face lacks are left out quietly), under FAMILY, into OUTPUT
"""
import os
import sys

from fontTools import subset


def collect(output, paths):
    chars = set()
    for path in paths:
        with open(path, encoding="utf-8") as text:
            chars.update(text.read())
    listing = "".join(sorted(chars))
    if os.path.exists(output):
        with open(output, encoding="utf-8") as old:
            if old.read() == listing:
                return
    with open(output + ".part", "w", encoding="utf-8") as new:
        new.write(listing)
    os.replace(output + ".part", output)


def rename(font, family):
    """Under the system face's name the cut face would stand beside that face in the font
    database, and either could answer a match. Every name the face goes by is replaced: the
    `name` table's family, style-linked, full, unique and PostScript names, and the CFF
    table's own FontName, FullName and FamilyName with the names of its font dicts, so that
    the two PostScript names agree. The copyright, trademark and licence notices stay: the
    licence asks that the copyright notice go with every copy, and the other two still hold."""
    table = font["name"]
    style = table.getDebugName(2) or "Regular"
    full = f"{family} {style}"
    postscript = f"{family}-{style}".replace(" ", "")
    names = {1: family, 3: full, 4: full, 6: postscript}
    # Typographic family and style, WWS names and the CID findfont name would still say what
    # the face was; without them the names above stand for the face.
    for nameID in (16, 17, 18, 20, 21, 22):
        table.removeNames(nameID=nameID)
    for record in table.names:
        if record.nameID in names:
            record.string = names[record.nameID]
    if "CFF " in font:
        cff = font["CFF "].cff
        old = cff.fontNames[0]
        cff.fontNames[0] = postscript
        top = cff.topDictIndex[0]
        top.FullName = full
        top.FamilyName = family
        # A CID-keyed face names each of its font dicts after itself ("<FontName>-Kana").
        for fd in getattr(top, "FDArray", []):
            name = getattr(fd, "FontName", None)
            if name:
                fd.FontName = postscript + name[len(old):] if name.startswith(old) else f"{postscript}-{name}"


def cut(source, number, family, characters, output):
    options = subset.Options()
    options.font_number = number
    # Everything that decides where and how a glyph is drawn stays: the layout features a
    # shaper applies unasked (fontTools' default list: the glyphs only optional features reach,
    # such as the face's alternates and width variants, would double the face for nothing
    # the program asks for), hints, every name record, the Unicode ranges and widths as the
    # whole face states them.
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.notdef_outline = True
    options.hinting = True
    options.legacy_kern = True
    options.prune_unicode_ranges = False
    options.recalc_average_width = False
    options.recalc_max_context = False
    font = subset.load_font(source, options)
    with open(characters, encoding="utf-8") as text:
        unicodes = {ord(c) for c in text.read()}
    # All of Latin-1 besides: with it fontconfig counts the face as one for English, and sorts
    # it among the fallbacks where it sorts the whole face (a face it finds lacking for the
    # language asked for goes behind every face that has it).
    unicodes.update(range(0x20, 0x7F))
    unicodes.update(range(0xA0, 0x100))
    cutter = subset.Subsetter(options)
    cutter.populate(unicodes=unicodes)
    cutter.subset(font)
    rename(font, family)
    subset.save_font(font, output + ".part", options)
    os.replace(output + ".part", output)


def main(argv):
    if len(argv) >= 3 and argv[1] == "characters":
        collect(argv[2], argv[3:])
    elif len(argv) == 7 and argv[1] == "face":
        cut(argv[2], int(argv[3]), argv[4], argv[5], argv[6])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
