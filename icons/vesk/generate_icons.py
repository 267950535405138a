#!/usr/bin/env python3
"""Renders the package icons and the executable's icon from the product mark (tools/logo_tool), so every file
here can be made again byte for byte:

  32x32.png, 128x128.png, 128x128@2x.png   the mark as PNG at 32, 128 and 256 pixels
  icon.ico                                  six 32-bit images: 16, 24, 32, 48 and 64 pixels as DIBs with an
                                            AND mask, 256 pixels as PNG (as Windows itself stores large icons)

Usage: icons/vesk/generate_icons.py [--logo-tool PATH]
Without --logo-tool, logo_tool is built in build/icons first.
"""
import argparse
import pathlib
import struct
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
PNG_FILES = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256}
ICO_SIZES = (16, 24, 32, 48, 64, 256)
PNG_IN_ICO_FROM = 256


def build_logo_tool():
    build = ROOT / "build" / "icons"
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DVESK_BUILD_TESTS=OFF", "-DVESK_BUILD_BENCH=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "--target", "logo_tool"], check=True,
                   stdout=subprocess.DEVNULL)
    return build / "tools" / "logo_tool"


def render(tool, fmt, size):
    with tempfile.TemporaryDirectory() as tmp:
        out = pathlib.Path(tmp) / "out"
        subprocess.run([str(tool), fmt, str(size), str(out)], check=True)
        return out.read_bytes()


def dib_entry(rgba, size):
    """A 32-bit icon image: BITMAPINFOHEADER (height doubled for the mask), BGRA rows bottom-up, then the
    1-bit AND mask, rows bottom-up and padded to 32 bits, set where the pixel is fully transparent."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    mask_rows = []
    mask_stride = (size + 31) // 32 * 4
    for y in reversed(range(size)):
        row = bytearray()
        mask = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
            row += bytes((b, g, r, a))
            if a == 0:
                mask[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(row))
        mask_rows.append(bytes(mask))
    return header + b"".join(rows) + b"".join(mask_rows)


def ico(tool):
    images = []
    for size in ICO_SIZES:
        if size >= PNG_IN_ICO_FROM:
            images.append((size, render(tool, "png", size)))
        else:
            rgba = render(tool, "rgba", size)
            if len(rgba) != size * size * 4:
                sys.exit(f"logo_tool gave {len(rgba)} bytes for {size} px")
            images.append((size, dib_entry(rgba, size)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--logo-tool", type=pathlib.Path)
    args = parser.parse_args()
    tool = args.logo_tool or build_logo_tool()
    for name, size in PNG_FILES.items():
        (HERE / name).write_bytes(render(tool, "png", size))
    (HERE / "icon.ico").write_bytes(ico(tool))


if __name__ == "__main__":
    main()
