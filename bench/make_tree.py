#!/usr/bin/env python3
"""Writes a large synthetic project for timing `vouchline check` on a big tree.

usage: make_tree.py DIR [FILES]   (default 10000 Rust files of ~10 KiB, plus Markdown)
"""
import os
import sys

root = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
reqs = 200
os.makedirs(root, exist_ok=True)
with open(os.path.join(root, "vouchline.toml"), "w") as f:
    f.write('[scan]\nroots = ["src", "docs"]\ngit = "off"\n')
    for r in range(reqs):
        f.write(f'[[requirements]]\nid = "REQ-{r:04d}"\nrequired_stages = ["doc", "impl", "unit"]\n')
body = "".join(
    f'/// Helper {i}.\npub fn helper_{i}(x: u32) -> u32 {{\n'
    f'    let s = "[unit->REQ-0000] in a string";\n    x + {i} // plain comment\n}}\n\n'
    for i in range(40))
for n in range(count):
    d = os.path.join(root, "src", f"m{n % 100:02d}")
    os.makedirs(d, exist_ok=True)
    r = n % reqs
    drift = "const DRIFT: u8 = 1;\n" if n % 97 == 0 else ""
    with open(os.path.join(d, f"f{n}.rs"), "w") as f:
        f.write(f"//! Module {n}.\n\nuse std::fmt;\n\n// [impl->REQ-{r:04d}]\npub fn work() {{}}\n\n")
        f.write(body)
        f.write(f"#[cfg(test)]\nmod tests {{\n    // [unit->REQ-{r:04d}]\n{drift}    #[test]\n    fn t() {{}}\n}}\n")
docs = os.path.join(root, "docs")
os.makedirs(docs, exist_ok=True)
for r in range(reqs):
    with open(os.path.join(docs, f"req{r}.md"), "w") as f:
        f.write(f"<!-- [doc->REQ-{r:04d}] -->\n# Requirement {r}\n\n" + "Prose line.\n" * 200)
