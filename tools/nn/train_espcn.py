#!/usr/bin/python3
"""Trains ESPCN x2 on luma and writes plugins/weights/espcn.kaw and
plugins/weights/espcn_fixture.bin.

The network: 5x5 convolution 1->64, tanh, 3x3 64->32, tanh, 3x3 32->4, pixel
shuffle by 2; every convolution zero-padded to keep its size. It learns to
undo a 2x shrink by area averaging, on the BT.601 luma of photographs that
Debian's python3-skimage ships under CC0 or in the public domain (their notes
are in skimage/data/_fetchers.py; see plugins/weights/README.md). Two of
those photographs are kept out of the training and only measured: the
figures for both sets are printed against Lanczos-3 and bicubic.

CPU only, fixed seed and thread count, some minutes. Run by hand, not part
of the build:
  /usr/bin/python3 tools/nn/train_espcn.py [--steps N] [--lr RATE] [--scales LIST] [--out DIR]
"""

import argparse
import hashlib
import os
import sys
import time

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kaw  # noqa: E402

SEED = 20270105
THREADS = 8
TRAINING_IMAGES = ["camera.png", "astronaut.png", "chelsea.png", "brick.png", "grass.png",
                   "gravel.png", "hubble_deep_field.jpg", "retina.jpg", "clock_motion.png",
                   "text.png"]
VALIDATION_IMAGES = ["coffee.png", "rocket.jpg"]
# The network's reach in input pixels (2 + 1 + 1): patches are scored inside
# it, where zero padding plays no part.
REACH = 4
PATCH = 32  # input pixels a side
BATCH = 32
FIXTURE_SIZE = (48, 40)

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT_DIR = os.path.join(REPO, "plugins", "weights")


class Espcn(nn.Module):
    def __init__(self):
        super().__init__()
        self.conv1 = nn.Conv2d(1, 64, 5, padding=2)
        self.conv2 = nn.Conv2d(64, 32, 3, padding=1)
        self.conv3 = nn.Conv2d(32, 4, 3, padding=1)
        self.shuffle = nn.PixelShuffle(2)

    def forward(self, x):
        x = torch.tanh(self.conv1(x))
        x = torch.tanh(self.conv2(x))
        return self.shuffle(self.conv3(x))

    def kaw_layers(self):
        def conv(layer, activation):
            return dict(kind=kaw.KIND_CONV, **{"in": layer.in_channels}, out=layer.out_channels,
                        kernel=layer.kernel_size[0], stride=1, padding=layer.padding[0],
                        activation=activation, weight=layer.weight, bias=layer.bias)
        return [conv(self.conv1, kaw.ACT_TANH), conv(self.conv2, kaw.ACT_TANH),
                conv(self.conv3, kaw.ACT_NONE),
                dict(kind=kaw.KIND_SHUFFLE, **{"in": 4}, out=1, kernel=0, stride=2, padding=0,
                     activation=kaw.ACT_NONE)]


def pair(name, scale=1.0):
    """(input, target): the 8-bit luma of the image (first made `scale` times
    its size by Lanczos-3) shrunk 2x by area, and its full-size luma."""
    rgb = kaw.load_rgb(name)
    if scale != 1.0:
        rgb = kaw.resize_pil(rgb, int(rgb.shape[1] * scale), int(rgb.shape[0] * scale))
    target = kaw.luma(kaw.even_crop(rgb))
    return kaw.quantise(kaw.shrink_area(target)), target


def batches(pairs, rng):
    """Endless batches of random patches, turned and mirrored."""
    areas = np.array([p[0].size for p in pairs], np.float64)
    weights = areas / areas.sum()
    while True:
        xs, ys = [], []
        for _ in range(BATCH):
            small, big = pairs[rng.choice(len(pairs), p=weights)]
            top = rng.integers(0, small.shape[0] - PATCH + 1)
            left = rng.integers(0, small.shape[1] - PATCH + 1)
            x = small[top:top + PATCH, left:left + PATCH]
            y = big[2 * top:2 * (top + PATCH), 2 * left:2 * (left + PATCH)]
            turns, mirror = rng.integers(0, 4), rng.integers(0, 2)
            x, y = np.rot90(x, turns), np.rot90(y, turns)
            if mirror:
                x, y = x[:, ::-1], y[:, ::-1]
            xs.append(x.copy())
            ys.append(y.copy())
        yield (torch.from_numpy(np.stack(xs)[:, None].astype(np.float32)),
               torch.from_numpy(np.stack(ys)[:, None].astype(np.float32)))


@torch.no_grad()
def enlarge(model, small):
    # As the plug-in runs it: the network's reach of replicated pixels
    # around the picture, their enlargement cut off (kaw.run_layers).
    x = F.pad(torch.from_numpy(small[None, None].astype(np.float32)), (REACH,) * 4, mode="replicate")
    return model(x)[0, 0, 2 * REACH:-2 * REACH, 2 * REACH:-2 * REACH].numpy().astype(np.float64)


def report(model, title, names, pairs):
    print(title)
    gains = []
    for name, (small, big) in zip(names, pairs):
        net = kaw.to_bytes(enlarge(model, small)) / 255.0
        lanczos = kaw.enlarge_pil(small, Image.LANCZOS)
        bicubic = kaw.enlarge_pil(small, Image.BICUBIC)
        p_net, p_lanczos, p_bicubic = (kaw.psnr(p, big, 4) for p in (net, lanczos, bicubic))
        gains.append(p_net - p_lanczos)
        h, w = small.shape
        print(f"  {name:22s} {w}x{h}: ESPCN {p_net:.2f} dB, Lanczos-3 {p_lanczos:.2f} dB,"
              f" bicubic {p_bicubic:.2f} dB ({p_net - p_lanczos:+.2f} dB over Lanczos-3)")
    print(f"  mean gain over Lanczos-3: {np.mean(gains):+.2f} dB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--steps", type=int, default=60000)
    parser.add_argument("--lr", type=float, default=1e-3)
    parser.add_argument("--scales", default="0.5,0.75",
                        help="comma-separated sizes (below 1) at which the training images are"
                        " also trained on")
    parser.add_argument("--out", default=OUT_DIR, help="folder for the weights and the fixture")
    args = parser.parse_args()
    torch.manual_seed(SEED)
    torch.set_num_threads(THREADS)
    torch.use_deterministic_algorithms(True)
    rng = np.random.default_rng(SEED)

    training = [pair(name) for name in TRAINING_IMAGES]
    # Finer detail for the network to learn from: each training image also
    # at smaller scales, where it is sharper per pixel, as camera footage is.
    scales = [float(v) for v in args.scales.split(",") if v]
    training_extra = [pair(name, scale) for name in TRAINING_IMAGES for scale in scales]
    validation = [pair(name) for name in VALIDATION_IMAGES]
    model = Espcn()
    optimiser = torch.optim.Adam(model.parameters(), lr=args.lr)
    schedule = torch.optim.lr_scheduler.OneCycleLR(optimiser, max_lr=args.lr, total_steps=args.steps,
                                                   pct_start=0.05)
    inner = slice(2 * REACH, -2 * REACH)
    started = time.time()
    source = batches(training + training_extra, rng)
    for step in range(1, args.steps + 1):
        x, y = next(source)
        loss = torch.mean((model(x) - y)[:, :, inner, inner] ** 2)
        optimiser.zero_grad()
        loss.backward()
        optimiser.step()
        schedule.step()
        if step % 5000 == 0 or step == args.steps:
            gain = np.mean([kaw.psnr(enlarge(model, small), big, 4) -
                            kaw.psnr(kaw.enlarge_pil(small, Image.LANCZOS), big, 4)
                            for small, big in validation])
            print(f"step {step}: training patch PSNR {-10 * np.log10(loss.item()):.2f} dB,"
                  f" validation {gain:+.2f} dB over Lanczos-3 ({time.time() - started:.0f} s)",
                  flush=True)

    print(f"seed {SEED}, {args.steps} steps of {BATCH} patches of {PATCH}x{PATCH}, learning rate"
          f" {args.lr}, also at scales {scales or 'none'}, {THREADS} threads; 2x by area, luma,"
          " 4-pixel border left out")
    report(model, "training images:", TRAINING_IMAGES, training)
    report(model, "validation images (never trained on):", VALIDATION_IMAGES, validation)

    os.makedirs(args.out, exist_ok=True)
    kaw.write_kaw(os.path.join(args.out, "espcn.kaw"), kaw.MODEL_ESPCN, model.kaw_layers())
    width, height = FIXTURE_SIZE
    crop = kaw.most_textured_crop(validation[0][0], width, height)
    picture = kaw.to_bytes(crop)
    enlarged = kaw.to_bytes(enlarge(model, picture / 255.0))
    kaw.write_fixture(os.path.join(args.out, "espcn_fixture.bin"), picture[..., None],
                      enlarged[..., None])
    for name in ("espcn.kaw", "espcn_fixture.bin"):
        with open(os.path.join(args.out, name), "rb") as f:
            print(f"wrote {os.path.join(args.out, name)}: sha256 {hashlib.sha256(f.read()).hexdigest()}")


if __name__ == "__main__":
    main()
