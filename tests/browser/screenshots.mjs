// Saves what the page looks like in its two states, for a person to look at:
//   node screenshots.mjs OUTPUT_DIR   writes loading.png and offline.png
import path from 'node:path';
import { openPage, startBrowser } from './harness.mjs';

const out = process.argv[2];
if (!out) {
  console.error('usage: node screenshots.mjs OUTPUT_DIR');
  process.exit(2);
}
const browser = await startBrowser();
try {
  const states = {
    loading: '',
    offline: `?offline=1&to=${encodeURIComponent('https://app.kolvarine.cl/dashboard')}`,
  };
  for (const [name, query] of Object.entries(states)) {
    const { page } = await openPage(browser);
    await page.goto(`${browser.origin}/index.html${query}`);
    await page.waitForFunction(() => document.querySelector('img').complete);
    await page.screenshot({ path: path.join(out, `${name}.png`), animations: 'disabled' });
    await page.close();
  }
} finally {
  await browser.stop();
}
