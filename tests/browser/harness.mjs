// Shared set-up of the browser tests: the page server built from the program's own page table, one headless
// Chromium with a fresh profile, and per-page recording of what the page does (timers, retries, class
// changes, requests), with every address off the local server answered here so nothing leaves the machine.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const tools = process.env.VESK_TOOLS_DIR ?? path.join(repo, 'build/linux-release/tests/pages');
const serverPath = process.env.VESK_LOCAL_PAGES_SERVER ?? path.join(tools, 'local_pages_server');
const encoderPath = process.env.VESK_FORM_URLENCODE_TOOL ?? path.join(tools, 'form_urlencode_tool');
const browserPath = process.env.VESK_CHROMIUM ?? '/usr/bin/chromium';

export const browserArgs = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Starts local_pages_server on a free loopback port; resolves with its origin once it accepts connections.
function startServer() {
  if (!existsSync(serverPath)) throw new Error(`no page server at ${serverPath} (build local_pages_server)`);
  const child = spawn(serverPath, ['0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let seen = '';
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`page server ended early with status ${code}`)));
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /listening on (127\.0\.0\.1:\d+)/.exec(seen);
      if (match) resolve({ child, origin: `http://${match[1]}` });
    });
  });
}

function stopServer(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once('exit', resolve);
    child.kill('SIGTERM');
  });
}

// The program's own application/x-www-form-urlencoded serializer, through its command-line wrapper.
export function formUrlencode(text) {
  if (!existsSync(encoderPath)) throw new Error(`no encoder at ${encoderPath} (build form_urlencode_tool)`);
  const run = spawnSync(encoderPath, [text], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`form_urlencode_tool failed: ${run.stderr}`);
  return run.stdout.replace(/\n$/, '');
}

// Runs in the page before its own script: counts timers, notes each retry trigger and each change of the
// body's class with the spinner's state at that moment, all with the page's wall clock.
function instrument() {
  const record = (entry) => window.__veskRecord?.({ ...entry, t: Date.now() });
  const spinnerShown = () => {
    const spinner = document.querySelector('.spinner');
    return !!spinner && getComputedStyle(spinner).display !== 'none';
  };
  const offline = () => !!document.body?.classList.contains('is-offline');
  for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
    const original = window[name];
    window[name] = function (...args) {
      record({ kind: 'timer', name, delay: args[1], offline: offline(), spinner: spinnerShown() });
      return original.apply(this, args);
    };
  }
  for (const type of ['click', 'keydown', 'online']) {
    window.addEventListener(type, (event) => record({ kind: 'trigger', type, key: event.key }), true);
  }
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver(() => record({ kind: 'class', offline: offline(), spinner: spinnerShown() }))
      .observe(document.body, { attributes: true, attributeFilter: ['class'] });
  });
}

export async function startBrowser() {
  const server = await startServer();
  const profile = mkdtempSync(path.join(tmpdir(), 'vesk-browser-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: browserPath,
      headless: true,
      chromiumSandbox: false,
      args: browserArgs,
      viewport: { width: 1280, height: 800 },
    });
  } catch (error) {
    await stopServer(server.child);
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const stop = async () => {
    await context.close().catch(() => {});
    await stopServer(server.child);
    rmSync(profile, { recursive: true, force: true });
  };
  // Whatever happens to the test process, the server does not outlive it.
  process.once('exit', () => server.child.kill('SIGKILL'));
  return { context, origin: server.origin, stop };
}

// A fresh page with its own records. Requests to the page server go through; any other address is answered
// with a stub page and noted as a navigation target.
export async function openPage(browser, { colorScheme = 'light' } = {}) {
  const page = await browser.context.newPage();
  const records = [];
  const requests = [];
  const targets = [];
  await page.exposeBinding('__veskRecord', (_source, entry) => records.push(entry));
  await page.addInitScript(instrument);
  await page.emulateMedia({ colorScheme });
  await page.route('**/*', async (route) => {
    const request = route.request();
    const url = request.url();
    requests.push(url);
    if (url.startsWith(`${browser.origin}/`)) return route.continue();
    targets.push({ url, t: Date.now(), navigation: request.isNavigationRequest() });
    return route.fulfill({ status: 200, contentType: 'text/html', body: '<!DOCTYPE html><title>destino</title>' });
  });
  return { page, records, requests, targets };
}

// Page script settles within a frame; this waits a little longer than the page's 150 ms retry delay, so that
// a navigation that should not happen would have happened.
export const quietPeriod = 600;
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
