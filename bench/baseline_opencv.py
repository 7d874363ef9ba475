#!/usr/bin/python3
# The OpenCV comparison for bench_quality: a plain threshold, morphology,
# contours and minimum-area rectangle pipeline, as a user would script it
# (Debian python3-opencv). Never part of Quillane.
#
# Reads image paths, one per line, on stdin; writes one JSON line per image:
#   {"file": path, "ms": detection CPU time, "regions": [[cx, cy, w, h, angle], ...]}
# in Quillane's convention: pixel (i, j) covers [i, i+1) x [j, j+1); angle in
# degrees in [-45, 45), positive clockwise on screen.
#
# Pipeline: transparent border (half its alpha 0): foreground = alpha > 0,
# minimum area 16. Otherwise: background = per-channel median of the
# outermost pixels; 5 x 5 median blur; foreground = largest channel
# difference > 24; opening 3 x 3 (specks), closing 9 x 9 (gaps); outer
# contours of at least 0.02 % of the image; cv2.minAreaRect each.
import json
import math
import sys
import time

import cv2
import numpy as np

cv2.setNumThreads(1)


def border_pixels(img):
    return np.concatenate([img[0], img[-1], img[:, 0], img[:, -1]], axis=0)


def to_quillane(rect):
    points = cv2.boxPoints(rect)
    p0, p1, p2 = points[0], points[1], points[2]
    angle = math.degrees(math.atan2(p1[1] - p0[1], p1[0] - p0[0]))
    w = float(np.hypot(*(p1 - p0)))
    h = float(np.hypot(*(p2 - p1)))
    while angle >= 45:
        angle -= 90
        w, h = h, w
    while angle < -45:
        angle += 90
        w, h = h, w
    (cx, cy) = rect[0]
    # Contour points are pixel centres at whole coordinates.
    return [float(cx) + 0.5, float(cy) + 0.5, w + 1, h + 1, angle]


def detect(img):
    if img.ndim == 2:
        img = cv2.cvtColor(img, cv2.COLOR_GRAY2BGR)
    area = img.shape[0] * img.shape[1]
    if img.shape[2] == 4 and np.count_nonzero(border_pixels(img)[:, 3] == 0) * 2 >= border_pixels(img).shape[0]:
        mask = (img[:, :, 3] > 0).astype(np.uint8) * 255
        min_area = 16
    else:
        bgr = img[:, :, :3]
        background = np.median(border_pixels(bgr), axis=0)
        blurred = cv2.medianBlur(bgr, 5)
        diff = np.abs(blurred.astype(np.int16) - background.astype(np.int16)).max(axis=2)
        mask = (diff > 24).astype(np.uint8) * 255
        mask = cv2.morphologyEx(mask, cv2.MORPH_OPEN, np.ones((3, 3), np.uint8))
        mask = cv2.morphologyEx(mask, cv2.MORPH_CLOSE, np.ones((9, 9), np.uint8))
        min_area = 0.0002 * area
    contours, _ = cv2.findContours(mask, cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_SIMPLE)
    regions = []
    for contour in contours:
        if cv2.contourArea(contour) + len(contour) < min_area:
            continue
        regions.append(to_quillane(cv2.minAreaRect(contour)))
    return regions


def main():
    for line in sys.stdin:
        path = line.strip()
        if not path:
            continue
        img = cv2.imread(path, cv2.IMREAD_UNCHANGED)
        start = time.process_time()
        regions = detect(img)
        ms = (time.process_time() - start) * 1000
        print(json.dumps({"file": path, "ms": ms, "regions": regions}), flush=True)


if __name__ == "__main__":
    main()
