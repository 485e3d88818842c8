#!/usr/bin/python3
"""The committed networks in PyTorch on RGB frames, before any colour
conversion: each frame shrunk 2x by area, enlarged back by upconv_7 (on RGB),
ESPCN (on BT.601 luma) and PIL's Lanczos-3, and measured against the frame
(RGB and luma PSNR, 4-pixel border left out). bench/aisr_quality.sh runs it
on the frames of its clips, beside the filter's own figures.

  /usr/bin/python3 tools/nn/quality.py LABEL FRAME.png...
"""

import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kaw  # noqa: E402

WEIGHTS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                        "plugins", "weights"))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    label, frames = sys.argv[1], sys.argv[2:]
    upconv7 = kaw.read_kaw(os.path.join(WEIGHTS, "upconv7.kaw"))
    espcn = kaw.read_kaw(os.path.join(WEIGHTS, "espcn.kaw"))
    sums = {}
    for path in frames:
        original = kaw.even_crop(np.asarray(Image.open(path).convert("RGB"), np.float64) / 255.0)
        half = kaw.quantise(kaw.shrink_area(original))
        y = kaw.luma(original)
        results = {
            "upconv7": kaw.to_bytes(kaw.run_layers(*upconv7, half)) / 255.0,
            "Lanczos-3": kaw.enlarge_pil(half, Image.LANCZOS),
        }
        for name, rgb in results.items():
            sums.setdefault(name, []).append((kaw.psnr(rgb, original, 4),
                                              kaw.psnr(kaw.luma(rgb), y, 4)))
        net = kaw.to_bytes(kaw.run_layers(*espcn, kaw.quantise(kaw.luma(half))[..., None]))
        sums.setdefault("espcn", []).append((None, kaw.psnr(net[..., 0] / 255.0, y, 4)))
    h, w = half.shape[:2]
    print(f"{label}: {len(frames)} frames of {w}x{h} to {2 * w}x{2 * h} in PyTorch, before the"
          " colour round trip")
    lanczos_y = np.mean([p[1] for p in sums["Lanczos-3"]])
    for name in ("upconv7", "espcn", "Lanczos-3"):
        rgb = [p[0] for p in sums[name] if p[0] is not None]
        luma_psnr = np.mean([p[1] for p in sums[name]])
        rgb_text = f"RGB {np.mean(rgb):6.2f} dB" if rgb else "RGB    -     "
        print(f"  {name:28s} {rgb_text}   luma {luma_psnr:6.2f} dB"
              f"   ({luma_psnr - lanczos_y:+.2f} dB luma over Lanczos-3)")


if __name__ == "__main__":
    main()
