#!/usr/bin/env python3
"""The video export judged by programs that are not ours. A project with two sounds, an effect and an odd
size is rendered (tolvex-cli render: a PNG per tick, the timeline and the mixed sound) and exported as MP4,
WebM and lossless Matroska; then
- ffprobe: the length is the timeline's within one tick, and the frames start at the ticks' starts;
- ffmpeg: frames grabbed at ten chosen times match render's PNGs of those ticks (mean PSNR of at least
  40 dB, identical for the lossless form);
- ffmpeg and numpy: the sound decoded back lines up with render's sound.wav (cross-correlation peak at
  lag 0 within 1 ms) and differs from it by less than 1 % of full scale (RMS);
- headless Chromium, driven through the DevTools protocol on a pipe: the web page shows the GIF before a
  click; after a click the video plays (its currentTime advances) with sound (not muted).
Exit 77 (skipped) when ffmpeg or Chromium is missing outside CI.

usage: video_outside_check.py TOLVEX-CLI [SCREENSHOT-BEFORE SCREENSHOT-AFTER]"""
import base64
import json
import math
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import wave

import numpy
from PIL import Image, ImageDraw, ImageFilter

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from html_in_browser import chromium, chromium_command  # noqa: E402  (the way the preview page check starts it)

W, H = 321, 241
problems = []


def problem(text):
    print(text)
    problems.append(text)


def run(*args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw).stdout


def tone(path, rate, channels, seconds, freq, level):
    n = int(rate * seconds)
    t = numpy.arange(n) / rate
    s = (numpy.sin(2 * math.pi * freq * t * (1 + t)) * level * 32767).astype('<i2')
    with wave.open(str(path), 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(numpy.repeat(s, channels).tobytes())


def pictures(tmp):
    # What greeting cards are made of: a smooth gradient, a photograph-like picture with a caption, and
    # shapes with soft edges. (Hard, thin, saturated lines lose colour in any 4:2:0 video, ffmpeg's own
    # pipeline as much as ours: that is the format, not the export.)
    a = Image.new('RGB', (W, H))
    a.putdata([(x * 255 // W, y * 255 // H, (x + y) * 255 // (W + H)) for y in range(H) for x in range(W)])
    a.save(tmp / 'a.bmp')
    noise = numpy.random.default_rng(7).integers(0, 256, (H // 16 + 1, W // 16 + 1, 3), dtype=numpy.uint8)
    b = Image.fromarray(noise).resize((W, H), Image.BICUBIC).filter(ImageFilter.GaussianBlur(4))
    ImageDraw.Draw(b).text((W // 3, H // 2), 'Greetings!', fill=(20, 20, 20))
    b.save(tmp / 'b.bmp')
    c = Image.new('RGB', (W, H), (20, 120, 40))
    d = ImageDraw.Draw(c)
    d.ellipse((W // 5, H // 6, W * 4 // 5, H * 5 // 6), fill=(250, 220, 40))
    d.rectangle((10, 10, W // 4, H // 4), fill=(200, 40, 200))
    c.filter(ImageFilter.GaussianBlur(2)).save(tmp / 'c.bmp')


def psnr(x, y):
    mse = numpy.mean((x.astype(numpy.float64) - y.astype(numpy.float64)) ** 2)
    return float('inf') if mse == 0 else 10 * math.log10(255 ** 2 / mse)


def read_wav(path):
    with wave.open(str(path)) as w:
        data = numpy.frombuffer(w.readframes(w.getnframes()), dtype='<i2')
        return data.reshape(-1, w.getnchannels()).astype(numpy.float64) / 32768, w.getframerate()


def check_video(cli, tmp, timeline, name, lossless):
    out = tmp / name
    run(cli, 'export', str(tmp / 'p.tvx'), '--video', str(out), '--quiet')
    ticks = timeline['ticks']
    end = (ticks[-1]['start'] + ticks[-1]['duration']) / 1000
    shortest = min(t['duration'] for t in ticks) / 1000
    probe = json.loads(run('ffprobe', '-v', 'error', '-of', 'json', '-show_entries', 'format=duration,start_time',
                           '-select_streams', 'v', '-show_entries', 'frame=best_effort_timestamp_time', str(out)))
    duration = float(probe['format']['duration'])
    if abs(duration - end) > shortest:
        problem(f'{name}: lasts {duration} s, the timeline {end} s')
    starts = [round(float(f['best_effort_timestamp_time']) * 1000) for f in probe['frames']]
    if starts != [t['start'] for t in ticks]:
        problem(f'{name}: frames start at {starts[:8]}..., the ticks at {[t["start"] for t in ticks][:8]}...')

    # Ten ticks spread over the playback, each grabbed at its start (ffmpeg's exact seek drops a frame that
    # starts before the time asked, even while it is still showing; and it counts from the file's start).
    first = float(probe['format'].get('start_time', 0))
    chosen = [ticks[i * (len(ticks) - 1) // 9] for i in range(10)]
    scores = []
    for t in chosen:
        at = t['start'] / 1000 - first
        raw = run('ffmpeg', '-v', 'error', '-ss', f'{at:.3f}', '-i', str(out), '-frames:v', '1', '-f', 'rawvideo',
                  '-pix_fmt', 'rgb24', '-')
        png = Image.open(tmp / 'r' / t['picture']).convert('RGB')
        width, height = png.size
        frame = numpy.frombuffer(raw, dtype=numpy.uint8)
        vw = width + (0 if lossless else width & 1)
        frame = frame.reshape(-1, vw, 3)[:height, :width]
        scores.append(psnr(numpy.asarray(png), frame))
    finite = [s for s in scores if s != float('inf')]
    mean = sum(finite) / len(finite) if finite else float('inf')
    print(f'{name}: duration {duration:.3f} s (timeline {end:.3f}), {len(starts)} frames, '
          f'PSNR mean {mean:.1f} dB, lowest {min(scores):.1f} dB')
    if lossless and finite:
        problem(f'{name}: lossless frames differ from the PNGs ({scores})')
    if not lossless and mean < 40:
        problem(f'{name}: mean PSNR {mean:.1f} dB below 40 ({scores})')

    # The sound decoded back, against render's.
    reference, rate = read_wav(tmp / 'r' / 'sound.wav')
    decoded = numpy.frombuffer(run('ffmpeg', '-v', 'error', '-i', str(out), '-vn', '-f', 's16le', '-ac', '2',
                                   '-ar', str(rate), '-'), dtype='<i2').reshape(-1, 2).astype(numpy.float64) / 32768
    ref = reference.mean(axis=1)
    dec = decoded.mean(axis=1)
    n = min(len(ref), len(dec))
    span = rate // 100  # lags of up to 10 ms each way
    best, best_lag = -1.0, 0
    for lag in range(-span, span + 1):
        a = ref[max(0, -lag):n - max(0, lag)]
        b = dec[max(0, lag):n - max(0, -lag)]
        value = float(numpy.dot(a, b))
        if value > best:
            best, best_lag = value, lag
    a = reference[max(0, -best_lag):n - max(0, best_lag)]
    b = decoded[max(0, best_lag):n - max(0, -best_lag)]
    rms = math.sqrt(float(numpy.mean((a - b) ** 2)))
    print(f'{name}: sound {len(dec)} frames (render {len(ref)}), correlation peak at {best_lag / rate * 1000:+.2f} ms, '
          f'RMS error {rms * 100:.3f} % of full scale')
    if abs(best_lag) > rate / 1000:
        problem(f'{name}: the sound is {best_lag / rate * 1000:+.2f} ms off')
    if rms >= 0.01:
        problem(f'{name}: RMS error {rms * 100:.2f} % of full scale')


class DevTools:
    """The DevTools protocol over --remote-debugging-pipe: JSON messages ended by a zero byte."""

    def __init__(self, browser, profile, env):
        self.to_browser_r, self.to_browser_w = os.pipe()
        self.from_browser_r, self.from_browser_w = os.pipe()
        args = chromium_command(browser, profile, '--remote-debugging-pipe', '--window-size=400,300',
                                '--autoplay-policy=user-gesture-required', 'about:blank')
        # Chromium reads commands on descriptor 3 and answers on 4.
        self.process = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        pass_fds=(3, 4), preexec_fn=self._descriptors)
        os.close(self.to_browser_r)
        os.close(self.from_browser_w)
        self.buffer = b''
        self.next_id = 0
        self.session = None

    def _descriptors(self):
        os.dup2(self.to_browser_r, 3)
        os.dup2(self.from_browser_w, 4)

    def send(self, method, params=None, session=True, timeout=60):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params or {}}
        if session and self.session:
            message['sessionId'] = self.session
        os.write(self.to_browser_w, json.dumps(message).encode() + b'\0')
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while b'\0' not in self.buffer:
                chunk = os.read(self.from_browser_r, 1 << 20)
                if not chunk:
                    raise RuntimeError('Chromium closed the pipe')
                self.buffer += chunk
            line, self.buffer = self.buffer.split(b'\0', 1)
            answer = json.loads(line)
            if answer.get('id') == self.next_id:
                if 'error' in answer:
                    raise RuntimeError(f'{method}: {answer["error"]}')
                return answer.get('result', {})
        raise RuntimeError(f'{method}: no answer')

    def evaluate(self, expression):
        result = self.send('Runtime.evaluate', {'expression': expression, 'returnByValue': True})
        return result['result'].get('value')

    def wait_for(self, expression, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.1)
        return None

    def close(self):
        try:
            self.send('Browser.close', session=False, timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def check_page(cli, tmp, env, shots):
    browser = chromium()
    site = tmp / 'my "card" <1>'
    run(cli, 'export', str(tmp / 'p.tvx'), '--web', str(site), '--quiet')
    tools = DevTools(browser, tmp / 'profile', env)
    try:
        target = next(t for t in tools.send('Target.getTargets', session=False)['targetInfos'] if t['type'] == 'page')
        tools.session = tools.send('Target.attachToTarget', {'targetId': target['targetId'], 'flatten': True},
                                   session=False)['sessionId']
        tools.send('Page.enable')
        tools.send('Page.navigate', {'url': (site / 'index.html').as_uri()})
        ready = tools.wait_for("document.readyState === 'complete' && document.getElementById('poster').complete && "
                               "document.getElementById('poster').naturalWidth > 0", 30)
        if not ready:
            problem('page: the GIF does not show')
            return
        before = tools.evaluate("JSON.stringify({poster: !document.getElementById('poster').hidden, "
                                "video: !document.getElementById('movie').hidden, "
                                "time: document.getElementById('movie').currentTime})")
        shot = base64.b64decode(tools.send('Page.captureScreenshot', {'format': 'png'})['data'])
        (tmp / 'before.png').write_bytes(shot)
        state = json.loads(before)
        if not state['poster'] or state['video'] or state['time'] != 0:
            problem(f'page before the click: {state}')
        # The picture on the page is the GIF's, not the page's background.
        image = Image.open(tmp / 'before.png').convert('RGB')
        centre = image.getpixel((image.width // 2, image.height // 2))
        if centre == (0x20, 0x40, 0x80)[::-1] or centre == (255, 255, 255):
            problem(f'page before the click: the centre is {centre}, not the animation')

        box = json.loads(tools.evaluate("JSON.stringify(document.getElementById('play').getBoundingClientRect())"))
        x, y = box['x'] + box['width'] / 2, box['y'] + box['height'] / 2
        for kind in ('mousePressed', 'mouseReleased'):
            tools.send('Input.dispatchMouseEvent', {'type': kind, 'x': x, 'y': y, 'button': 'left', 'clickCount': 1})
        playing = tools.wait_for("document.getElementById('movie').currentTime > 0.5", 30)
        after = json.loads(tools.evaluate("JSON.stringify({time: document.getElementById('movie').currentTime, "
                                          "muted: document.getElementById('movie').muted, "
                                          "volume: document.getElementById('movie').volume, "
                                          "paused: document.getElementById('movie').paused, "
                                          "error: document.getElementById('movie').error && "
                                          "document.getElementById('movie').error.code})"))
        (tmp / 'after.png').write_bytes(base64.b64decode(tools.send('Page.captureScreenshot', {'format': 'png'})['data']))
        print(f'page: before the click {state}, after it {after}')
        if not playing or after['muted'] or after['volume'] == 0:
            problem(f'page after the click: {after}')
        if shots:
            shutil.copy(tmp / 'before.png', shots[0])
            shutil.copy(tmp / 'after.png', shots[1])
    finally:
        tools.close()


def main():
    cli = sys.argv[1]
    shots = sys.argv[2:4]
    missing = [tool for tool in ('ffmpeg', 'ffprobe') if not shutil.which(tool)]
    if chromium() is None:
        missing.append('chromium')
    if missing:
        print('missing ' + ', '.join(missing) + ': skipped')
        return 1 if os.environ.get('CI') == 'true' else 77
    with tempfile.TemporaryDirectory(prefix='tvx-video-') as tmp:
        tmp = pathlib.Path(tmp)
        env = dict(os.environ, XDG_CONFIG_HOME=str(tmp / 'config'), TMPDIR=str(tmp))
        pictures(tmp)
        tone(tmp / 't1.wav', 44100, 2, 0.8, 440, 0.5)
        tone(tmp / 't2.wav', 22050, 1, 0.5, 660, 0.3)
        run(cli, 'new', '-o', str(tmp / 'p.tvx'), str(tmp / 'a.bmp'), '--delay', '20', str(tmp / 'b.bmp'), '--sound',
            str(tmp / 't1.wav'), '--effect', 'Fade In=6', str(tmp / 'c.bmp'), '--delay', '30', '--sound',
            str(tmp / 't2.wav'), '--play-mode', 'restart', '--loop', '2', '--background-color', '204080', env=env)
        run(cli, 'render', str(tmp / 'p.tvx'), '-o', str(tmp / 'r'), env=env)
        timeline = json.loads((tmp / 'r' / 'timeline.json').read_text())
        for name, lossless in (('p.mp4', False), ('p.webm', False), ('p.mkv', True)):
            check_video(cli, tmp, timeline, name, lossless)
        check_page(cli, tmp, env, shots)
    if problems:
        print(f'0 passed, {len(problems)} failed')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
