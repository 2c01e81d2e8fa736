// Screenshots of SWF movies as an independent player (the web build of Ruffle) shows them in headless
// Chromium. Usage: node ruffle_shots.mjs RUFFLE_DIR OUT_DIR MOVIE.swf:WIDTHxHEIGHT ...
// Each movie is served from a loopback server with the page beside this script. The movies stop on their
// last frame and say so (an FSCommand the page listens for): the player's area is saved as
// OUT_DIR/<movie name>.png once the picture stands still after that, however slowly the browser started.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const [ruffleDir, outDir, ...movies] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const types = { ".js": "text/javascript", ".wasm": "application/wasm", ".html": "text/html", ".swf": "application/x-shockwave-flash" };
const served = new Map();

const server = http.createServer((request, response) => {
  const url = new URL(request.url, "http://localhost");
  let file = null;
  if (url.pathname === "/page.html") file = path.join(here, "page.html");
  else if (url.pathname.startsWith("/ruffle/")) file = path.join(ruffleDir, path.basename(url.pathname));
  else if (url.pathname.startsWith("/movie/")) file = served.get(path.basename(url.pathname));
  if (!file || !fs.existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const port = server.address().port;

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"],
});
let failed = 0;
// One movie on a page of its own; a few pages at once.
async function shoot(spec) {
  const [file, size] = spec.split(":");
  const [w, h] = size.split("x").map(Number);
  const name = path.basename(file);
  served.set(name, path.resolve(file));
  const page = await browser.newPage({ viewport: { width: w, height: h }, deviceScaleFactor: 1 });
  try {
    await page.goto(`http://127.0.0.1:${port}/page.html?movie=${encodeURIComponent(name)}&w=${w}&h=${h}`);
    await page.waitForFunction(() => window.movieStopped || window.movieFailed, null, { timeout: 60000 });
    const error = await page.evaluate(() => window.movieFailed);
    if (error) {
      console.error(`${name}: ${error}`);
      failed += 1;
      return;
    }
    const clip = { x: 0, y: 0, width: w, height: h };
    // The frame that stopped is drawn after its actions ran; then it stays.
    let last = await page.screenshot({ clip });
    let same = 0;
    for (let tries = 0; same < 1 && tries < 60; ++tries) {
      await page.waitForTimeout(150);
      const next = await page.screenshot({ clip });
      same = next.equals(last) ? same + 1 : 0;
      last = next;
    }
    if (same < 1) {
      console.error(`${name}: the picture never settled`);
      failed += 1;
    }
    fs.writeFileSync(path.join(outDir, name.replace(/\.swf$/, ".png")), last);
  } finally {
    await page.close();
  }
}
try {
  const queue = [...movies];
  const workers = Array.from({ length: Math.min(4, queue.length) }, async () => {
    while (queue.length)
      await shoot(queue.shift());
  });
  await Promise.all(workers);
} finally {
  await browser.close();
  server.close();
}
process.exit(failed ? 1 : 0);
