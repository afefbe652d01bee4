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
    database, and either could answer a match."""
    table = font["name"]
    style = table.getDebugName(2) or "Regular"
    names = {1: family, 3: f"{family} {style}", 4: f"{family} {style}",
             6: f"{family}-{style}".replace(" ", "")}
    for nameID in (16, 17, 21, 22):
        table.removeNames(nameID=nameID)
    for record in table.names:
        if record.nameID in names:
            record.string = names[record.nameID]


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
