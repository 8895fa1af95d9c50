#!/usr/bin/env python3
"""Writes the .reqifz fixtures beside this script from the .reqif ones.

Run it again after changing a .reqif fixture the archives hold; the archives
are fixed in time, so the same input writes the same bytes.
"""
import pathlib
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
STAMP = (2024, 3, 1, 10, 0, 0)


def archive(name, members, compression=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(HERE / name, "w", compression=compression) as out:
        for member, data in members:
            info = zipfile.ZipInfo(member, date_time=STAMP)
            info.compress_type = compression
            out.writestr(info, data)


def fixture(name):
    return (HERE / name).read_bytes()


archive("door.reqifz", [
    ("door.reqif", fixture("requirements.reqif")),
    ("files/door.png", b"\x89PNG\r\n\x1a\n not really a picture"),
])
archive("two_files.reqifz", [
    ("first/Prefixed.REQIF", fixture("prefixed.reqif")),
    ("second.reqif", fixture("requirements.reqif")),
], compression=zipfile.ZIP_STORED)
archive("broken_inside.reqifz", [
    ("one.reqif", fixture("missing_foreign_id.reqif")),
    ("two.reqif", fixture("unknown_definition.reqif")),
])
archive("same_ids.reqifz", [
    ("a.reqif", fixture("requirements.reqif")),
    ("b.reqif", fixture("requirements.reqif")),
])
archive("no_reqif.reqifz", [("readme.txt", b"Nothing to read here.\n")])
# 4 MiB of zeros in a few kilobytes.
archive("zeros.reqifz", [("zeros.reqif", bytes(4 << 20))])
# An archive cut short: its directory at the end is missing.
(HERE / "truncated.reqifz").write_bytes((HERE / "door.reqifz").read_bytes()[:1500])
