"""What the upconv_7 converter and the ESPCN trainer share: the KAW1 weight
file and KAF1 fixture writers the plug-ins read, the 2x area shrink, BT.601
luma, PSNR and the images of Debian's python3-skimage they measure on."""

import os
import struct

import numpy as np
import torch
import torch.nn.functional as F
from PIL import Image

SKIMAGE_DATA = "/usr/lib/python3/dist-packages/skimage/data"

MODEL_UPCONV7 = 1
MODEL_ESPCN = 2

KIND_CONV = 1
KIND_DECONV = 2
KIND_SHUFFLE = 3

ACT_NONE = 0
ACT_LEAKY = 1
ACT_TANH = 2


def write_kaw(path, model, layers):
    """layers: dicts with kind, in, out, kernel, stride, padding, activation
    and, but for pixel shuffle, weight and bias tensors in PyTorch's layout."""
    with open(path, "wb") as f:
        f.write(b"KAW1")
        f.write(struct.pack("<II", model, len(layers)))
        for layer in layers:
            f.write(struct.pack("<7I", layer["kind"], layer["in"], layer["out"], layer["kernel"],
                                layer["stride"], layer["padding"], layer["activation"]))
            if layer["kind"] == KIND_SHUFFLE:
                continue
            k = layer["kernel"]
            if layer["kind"] == KIND_CONV:
                shape = (layer["out"], layer["in"], k, k)
            else:
                shape = (layer["in"], layer["out"], k, k)
            weight = layer["weight"].detach().to(torch.float32).cpu().numpy()
            bias = layer["bias"].detach().to(torch.float32).cpu().numpy()
            assert weight.shape == shape, (weight.shape, shape)
            assert bias.shape == (layer["out"],)
            f.write(weight.astype("<f4").tobytes())
            f.write(bias.astype("<f4").tobytes())


def read_kaw(path):
    """(model, layers) of a KAW1 file, layers as write_kaw takes them."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"KAW1", path
    model, count = struct.unpack_from("<II", data, 4)
    at = 12
    layers = []
    for _ in range(count):
        kind, cin, cout, k, stride, padding, activation = struct.unpack_from("<7I", data, at)
        at += 28
        layer = dict(kind=kind, **{"in": cin}, out=cout, kernel=k, stride=stride, padding=padding,
                     activation=activation)
        if kind != KIND_SHUFFLE:
            shape = (cout, cin, k, k) if kind == KIND_CONV else (cin, cout, k, k)
            n = int(np.prod(shape))
            layer["weight"] = torch.from_numpy(np.frombuffer(data, "<f4", n, at).reshape(shape).copy())
            at += 4 * n
            layer["bias"] = torch.from_numpy(np.frombuffer(data, "<f4", cout, at).copy())
            at += 4 * cout
        layers.append(layer)
    assert at == len(data), path
    return model, layers


# The edge replication around an upconv_7 input that gives exactly 2W x 2H.
UPCONV7_PAD = 7


@torch.no_grad()
def run_layers(model, layers, picture):
    """A network as the plug-ins run it, on float [h][w][c] in [0,1] (RGB for
    upconv7, luma with c = 1 for espcn): [2h][2w][c], not yet clamped."""
    x = torch.from_numpy(np.ascontiguousarray(picture.transpose(2, 0, 1), np.float32))[None]
    # espcn's zero-padded convolutions never learnt the picture's edge (its
    # training leaves the border out): they get its reach of replicated
    # pixels instead, and the enlarged border is cut off again.
    reach = sum(layer["padding"] for layer in layers if layer["kind"] == KIND_CONV)
    pad = UPCONV7_PAD if model == MODEL_UPCONV7 else reach
    if pad:
        x = F.pad(x, (pad,) * 4, mode="replicate")
    for layer in layers:
        if layer["kind"] == KIND_CONV:
            x = F.conv2d(x, layer["weight"], layer["bias"], layer["stride"], layer["padding"])
        elif layer["kind"] == KIND_DECONV:
            x = F.conv_transpose2d(x, layer["weight"], layer["bias"], layer["stride"],
                                   layer["padding"])
        else:
            x = F.pixel_shuffle(x, layer["stride"])
        if layer["activation"] == ACT_LEAKY:
            x = F.leaky_relu(x, 0.1)
        elif layer["activation"] == ACT_TANH:
            x = torch.tanh(x)
    if model != MODEL_UPCONV7 and reach:
        x = x[:, :, 2 * reach:-2 * reach, 2 * reach:-2 * reach]
    return x[0].numpy().transpose(1, 2, 0).astype(np.float64)


def to_bytes(x):
    """A network output on [0,1] as the plug-ins store it: clamped, times 255,
    rounded to nearest (halves up)."""
    return np.floor(np.clip(x, 0.0, 1.0) * 255.0 + 0.5).astype(np.uint8)


def write_fixture(path, picture, enlarged):
    """picture: uint8 [h][w][c]; enlarged: uint8 [2h][2w][c]."""
    h, w, c = picture.shape
    assert enlarged.shape == (2 * h, 2 * w, c) and picture.dtype == enlarged.dtype == np.uint8
    with open(path, "wb") as f:
        f.write(b"KAF1")
        f.write(struct.pack("<III", w, h, c))
        f.write(np.ascontiguousarray(picture).tobytes())
        f.write(np.ascontiguousarray(enlarged).tobytes())


def load_rgb(name):
    """An skimage sample image as float RGB [h][w][3] on [0,1] (grey ones
    repeated into three planes)."""
    image = Image.open(os.path.join(SKIMAGE_DATA, name))
    return np.asarray(image.convert("RGB"), dtype=np.float64) / 255.0


def even_crop(x):
    return x[: x.shape[0] // 2 * 2, : x.shape[1] // 2 * 2]


def shrink_area(x):
    """2x down by averaging each 2x2 block: [2h][2w][...] -> [h][w][...]."""
    x = even_crop(x)
    return 0.25 * (x[0::2, 0::2] + x[1::2, 0::2] + x[0::2, 1::2] + x[1::2, 1::2])


def quantise(x):
    return np.floor(np.clip(x, 0.0, 1.0) * 255.0 + 0.5) / 255.0


def luma(rgb):
    """BT.601 full-range luma of float RGB."""
    return 0.299 * rgb[..., 0] + 0.587 * rgb[..., 1] + 0.114 * rgb[..., 2]


def resize_pil(x, width, height, method=Image.LANCZOS):
    """Float planes [h][w][c] or [h][w] to width x height by PIL on 8 bits."""
    planes = x[..., None] if x.ndim == 2 else x
    out = []
    for c in range(planes.shape[2]):
        plane = Image.fromarray(to_bytes(planes[..., c]), mode="L")
        out.append(np.asarray(plane.resize((width, height), method), dtype=np.float64) / 255.0)
    out = np.stack(out, axis=2)
    return out[..., 0] if x.ndim == 2 else out


def enlarge_pil(x, method):
    """2x by PIL (Image.LANCZOS: Lanczos-3, Image.BICUBIC) on 8-bit planes."""
    return resize_pil(x, 2 * x.shape[1], 2 * x.shape[0], method)


def psnr(a, b, border=0):
    """PSNR in dB of two [0,1] pictures, `border` pixels left out at each
    edge."""
    if border:
        a = a[border:-border, border:-border]
        b = b[border:-border, border:-border]
    mse = np.mean((np.asarray(a, np.float64) - np.asarray(b, np.float64)) ** 2)
    return 10.0 * np.log10(1.0 / mse)


def most_textured_crop(picture, width, height, step=8):
    """The width x height window of `picture` ([h][w][...] float) whose luma
    varies most: the fixture checks the network where it does most."""
    y = luma(picture) if picture.ndim == 3 else picture
    best, at = -1.0, (0, 0)
    for top in range(0, y.shape[0] - height + 1, step):
        for left in range(0, y.shape[1] - width + 1, step):
            window = y[top:top + height, left:left + width]
            v = float(np.var(np.diff(window, axis=0))) + float(np.var(np.diff(window, axis=1)))
            if v > best:
                best, at = v, (top, left)
    top, left = at
    return picture[top:top + height, left:left + width]
