// The loading/offline page served from the program's embedded page set, driven in headless Chromium.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { formUrlencode, openPage, quietPeriod, sleep, startBrowser } from './harness.mjs';

const serviceTarget = 'https://app.kolvarine.cl/dashboard';
let browser;

before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.stop();
});

async function load(query, options) {
  const opened = await openPage(browser, options);
  await opened.page.goto(`${browser.origin}/index.html${query}`);
  await opened.page.waitForFunction(() => document.querySelector('img').complete);
  return opened;
}

const offlineQuery = (target) => `?offline=1&to=${formUrlencode(target)}`;

// What the page shows, read in one go.
function pageState(page) {
  return page.evaluate(() => {
    const shown = (selector) => {
      const element = document.querySelector(selector);
      return !!element && getComputedStyle(element).display !== 'none' && element.getClientRects().length > 0;
    };
    return {
      bodyClass: document.body.className,
      logo: shown('img'),
      spinner: shown('.spinner'),
      offline: shown('#offline'),
      focused: document.activeElement?.id ?? '',
    };
  });
}

const timers = (records) => records.filter((r) => r.kind === 'timer');

// Asserts that, once the page has settled, it stays put: no timer, no request off the page server, no
// navigation of the top frame.
async function assertStaysPut({ page, records, targets }, url) {
  await sleep(quietPeriod);
  assert.deepEqual(timers(records), []);
  assert.deepEqual(targets, []);
  assert.equal(page.url(), url);
}

describe('loading state', () => {
  it('shows the logo and a turning spinner, and nothing else happens', async () => {
    const opened = await load('');
    const { page, requests } = opened;
    assert.deepEqual(await pageState(page), { bodyClass: '', logo: true, spinner: true, offline: false, focused: '' });

    const logo = await page.evaluate(() => {
      const img = document.querySelector('img');
      const box = img.getBoundingClientRect();
      return { natural: [img.naturalWidth, img.naturalHeight], shown: [box.width, box.height], alt: img.alt };
    });
    assert.deepEqual(logo, { natural: [256, 256], shown: [96, 96], alt: '' });

    // Turning: the ring's transform moves between two looks, and its animation is running.
    const spinnerLook = () => page.evaluate(() => {
      const spinner = document.querySelector('.spinner');
      return { playState: spinner.getAnimations()[0]?.playState, transform: getComputedStyle(spinner).transform };
    });
    const first = await spinnerLook();
    await sleep(100);
    const second = await spinnerLook();
    assert.equal(first.playState, 'running');
    assert.notEqual(first.transform, second.transform);

    await assertStaysPut(opened, `${browser.origin}/index.html`);
    assert.deepEqual(requests, [`${browser.origin}/index.html`, `${browser.origin}/logo.png`]);
    await page.close();
  });

  it('carries the document head as written', async () => {
    const { page } = await load('');
    const head = await page.evaluate(() => ({
      doctype: document.doctype?.name,
      mode: document.compatMode,
      lang: document.documentElement.lang,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name=viewport]')?.content,
      title: document.title,
      spinnerRole: document.querySelector('.spinner').getAttribute('role'),
      spinnerLabel: document.querySelector('.spinner').getAttribute('aria-label'),
      alertRole: document.getElementById('offline').getAttribute('role'),
      buttonType: document.getElementById('retry').type,
    }));
    assert.deepEqual(head, {
      doctype: 'html',
      mode: 'CSS1Compat',
      lang: 'es',
      charset: 'UTF-8',
      viewport: 'width=device-width, initial-scale=1',
      title: 'Cargando\u2026',
      spinnerRole: 'progressbar',
      spinnerLabel: 'Cargando',
      alertRole: 'alert',
      buttonType: 'button',
    });
    await page.close();
  });

  const notOffline = [
    ['no query', ''],
    ['offline=true', `?offline=true&to=${formUrlencode(serviceTarget)}`],
    ['offline=01', `?offline=01&to=${formUrlencode(serviceTarget)}`],
    ['offline empty', `?offline=&to=${formUrlencode(serviceTarget)}`],
    ['offline key alone', `?offline&to=${formUrlencode(serviceTarget)}`],
    ['offline absent', `?to=${formUrlencode(serviceTarget)}`],
    ['offline=1 with a blank', `?offline=+1&to=${formUrlencode(serviceTarget)}`],
    ['key in upper case', `?OFFLINE=1&to=${formUrlencode(serviceTarget)}`],
    ['first occurrence is not 1', `?offline=0&offline=1&to=${formUrlencode(serviceTarget)}`],
  ];
  for (const [name, query] of notOffline) {
    it(`stays loading: ${name}`, async () => {
      const opened = await load(query);
      assert.deepEqual(await pageState(opened.page), {
        bodyClass: '', logo: true, spinner: true, offline: false, focused: '',
      });
      await opened.page.evaluate(() => window.dispatchEvent(new Event('online')));
      await assertStaysPut(opened, `${browser.origin}/index.html${query}`);
      await opened.page.close();
    });
  }
});

describe('offline state', () => {
  it('shows the message and the focused button instead of the spinner', async () => {
    const { page } = await load(offlineQuery(serviceTarget));
    assert.deepEqual(await pageState(page), {
      bodyClass: 'is-offline', logo: true, spinner: false, offline: true, focused: 'retry',
    });
    const texts = await page.evaluate(() => ({
      heading: document.querySelector('#offline h1').textContent,
      paragraph: document.querySelector('#offline p').textContent,
      button: document.getElementById('retry').textContent,
      shown: document.body.innerText,
    }));
    assert.deepEqual(texts, {
      heading: 'Sin conexión a internet',
      paragraph: 'Revisa tu conexión y vuelve a intentarlo. Tus datos están guardados en el sistema.',
      button: 'Reintentar',
      shown: 'Sin conexión a internet\n\nRevisa tu conexión y vuelve a intentarlo. Tus datos están guardados en el ' +
        'sistema.\n\nReintentar',
    });
    await page.close();
  });

  const triggers = [
    ['a click', (opened) => opened.page.click('#retry')],
    ['Enter', (opened) => opened.page.keyboard.press('Enter')],
    ['Space', (opened) => opened.page.keyboard.press('Space')],
    ['the network coming back', async (opened) => {
      await opened.page.context().setOffline(true);
      await opened.page.context().setOffline(false);
    }],
  ];
  for (const [name, trigger] of triggers) {
    it(`retries on ${name}: spinner at once, the target no sooner than 150 ms later`, async () => {
      const opened = await load(offlineQuery(serviceTarget));
      const { page, records, targets } = opened;
      assert.deepEqual(timers(records), []);
      await trigger(opened);
      await page.waitForURL(serviceTarget);

      const fired = records.find((r) => r.kind === 'trigger');
      assert.ok(fired, 'the trigger reached the page');
      // The timer is armed once the page is back in the loading look.
      assert.deepEqual(timers(records).map(({ name: n, delay, offline, spinner }) => ({ n, delay, offline, spinner })),
        [{ n: 'setTimeout', delay: 150, offline: false, spinner: true }]);
      assert.equal(targets.length, 1);
      assert.equal(targets[0].url, serviceTarget);
      assert.ok(targets[0].navigation);
      const waited = targets[0].t - fired.t;
      assert.ok(waited >= 150, `navigated ${waited} ms after the trigger`);
      await page.context().setOffline(false);
      await page.close();
    });
  }

  const awkwardTargets = [
    // As the engine reports a failed address: already serialised, so it must come back byte for byte.
    ['serialised', 'https://app.kolvarine.cl/informes/ventas?desde=2024-01-01&hasta=2024-12-31' +
      '&q=caf%C3%A9%20con+leche&op=a%3Db%26c&pct=100%25&raw=%&eq==&amp;#resumen'],
    // Blanks and non-ASCII as typed: they arrive as the URL parser writes them.
    ['typed', 'https://app.kolvarine.cl/buscar?q=año nuevo & más=sí&x=1+1&p=50%&e=a=b#sección 2'],
    ['non-ASCII host', 'https://ñandú.kolvarine.cl/tablero?vista=mes'],
  ];
  for (const [name, target] of awkwardTargets) {
    it(`restores an awkward target exactly (${name})`, async () => {
      const opened = await load(offlineQuery(target));
      const { page, targets } = opened;
      assert.equal(await page.evaluate(() => new URLSearchParams(location.search).get('to')), target);
      await page.click('#retry');
      const expected = new URL(target).href;
      await page.waitForURL(expected);
      assert.equal(page.url(), expected);
      assert.equal(targets[0].url, expected.replace(/#.*$/, ''));
      await page.close();
    });
  }

  const unusableTargets = [
    ['missing', '?offline=1'],
    ['empty', '?offline=1&to='],
    ['relative path', `?offline=1&to=${formUrlencode('/dashboard')}`],
    ['relative name', `?offline=1&to=${formUrlencode('dashboard')}`],
    ['scheme-relative', `?offline=1&to=${formUrlencode('//app.kolvarine.cl/dashboard')}`],
    ['http', `?offline=1&to=${formUrlencode('http://app.kolvarine.cl/dashboard')}`],
    ['javascript', `?offline=1&to=${formUrlencode('javascript:location.href="https://app.kolvarine.cl/"')}`],
    ['mailto', `?offline=1&to=${formUrlencode('mailto:soporte@kolvarine.cl')}`],
    ['https without a host', `?offline=1&to=${formUrlencode('https://')}`],
    ['to given twice, first unusable', `?offline=1&to=x&to=${formUrlencode(serviceTarget)}`],
  ];
  for (const [name, query] of unusableTargets) {
    it(`offline but not armed: ${name}`, async () => {
      const opened = await load(query);
      const { page } = opened;
      assert.deepEqual(await pageState(page), {
        bodyClass: 'is-offline', logo: true, spinner: false, offline: true, focused: 'retry',
      });
      await page.click('#retry');
      await page.keyboard.press('Enter');
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await assertStaysPut(opened, `${browser.origin}/index.html${query}`);
      assert.equal((await pageState(page)).bodyClass, 'is-offline');
      await page.close();
    });
  }
});

// Every value of the style sheet, read back as the browser computes it.
async function computedStyles(page) {
  return page.evaluate(() => {
    const pick = (selector, properties) => {
      const style = getComputedStyle(document.querySelector(selector));
      return Object.fromEntries(properties.map((p) => [p, style.getPropertyValue(p)]));
    };
    return {
      root: pick(':root', ['color-scheme', 'height', 'margin-top']),
      body: pick('body', ['height', 'margin-top', 'margin-left', 'background-color', 'color', 'font-family',
        'display', 'align-items', 'justify-content', 'user-select', '-webkit-user-select', 'cursor']),
      box: pick('.box', ['text-align', 'padding-top', 'padding-right', 'padding-bottom', 'padding-left',
        'max-width']),
      logo: pick('img', ['width', 'height']),
      heading: pick('h1', ['font-size', 'font-weight', 'margin-top', 'margin-right', 'margin-bottom',
        'margin-left']),
      paragraph: pick('p', ['font-size', 'line-height', 'color', 'margin-top', 'margin-right', 'margin-bottom',
        'margin-left']),
      button: pick('#retry', ['margin-top', 'padding-top', 'padding-right', 'padding-bottom', 'padding-left',
        'border-top-style', 'border-top-width', 'border-radius', 'background-color', 'color', 'font-family',
        'font-size', 'font-weight', 'cursor']),
      viewport: [innerWidth, innerHeight],
    };
  });
}

const expectedStyles = (viewport) => ({
  root: { 'color-scheme': 'light', height: `${viewport[1]}px`, 'margin-top': '0px' },
  body: {
    height: `${viewport[1]}px`, 'margin-top': '0px', 'margin-left': '0px',
    'background-color': 'rgb(245, 245, 247)', color: 'rgb(29, 29, 31)',
    'font-family': '"Segoe UI Variable", "Segoe UI", system-ui, sans-serif',
    display: 'flex', 'align-items': 'center', 'justify-content': 'center',
    'user-select': 'none', '-webkit-user-select': 'none', cursor: 'default',
  },
  box: {
    'text-align': 'center', 'padding-top': '24px', 'padding-right': '24px', 'padding-bottom': '24px',
    'padding-left': '24px', 'max-width': '420px',
  },
  logo: { width: '96px', height: '96px' },
  heading: {
    'font-size': '20px', 'font-weight': '600', 'margin-top': '24px', 'margin-right': '0px',
    'margin-bottom': '8px', 'margin-left': '0px',
  },
  paragraph: {
    'font-size': '14px', 'line-height': '21px', color: 'rgb(110, 110, 115)', 'margin-top': '0px',
    'margin-right': '0px', 'margin-bottom': '0px', 'margin-left': '0px',
  },
  button: {
    'margin-top': '24px', 'padding-top': '10px', 'padding-right': '28px', 'padding-bottom': '10px',
    'padding-left': '28px', 'border-top-style': 'none', 'border-top-width': '0px', 'border-radius': '8px',
    'background-color': 'rgb(0, 102, 204)', color: 'rgb(255, 255, 255)',
    'font-family': '"Segoe UI Variable", "Segoe UI", system-ui, sans-serif', 'font-size': '14px',
    'font-weight': '600', cursor: 'pointer',
  },
  viewport,
});

describe('appearance', () => {
  for (const colorScheme of ['light', 'dark']) {
    it(`matches the style sheet when the system prefers ${colorScheme}`, async () => {
      const { page } = await load(offlineQuery(serviceTarget), { colorScheme });
      assert.equal(await page.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches),
        colorScheme === 'dark');
      const styles = await computedStyles(page);
      assert.deepEqual(styles, expectedStyles(styles.viewport));
      await page.close();
    });
  }

  it('draws the spinner as a turning ring', async () => {
    const { page } = await load('');
    const spinner = await page.evaluate(() => {
      const element = document.querySelector('.spinner');
      const style = getComputedStyle(element);
      // Layout boxes, not the painted ones, which the turning rotates.
      const logo = document.querySelector('img');
      const [animation] = element.getAnimations();
      const keyframes = animation.effect.getKeyframes();
      return {
        size: [style.width, style.height],
        margins: [style.marginTop, style.marginBottom],
        centred: element.offsetLeft + element.offsetWidth / 2 === logo.offsetLeft + logo.offsetWidth / 2,
        gapToLogo: element.offsetTop - (logo.offsetTop + logo.offsetHeight),
        border: [style.borderTopWidth, style.borderRightStyle, style.borderRightColor, style.borderBottomColor,
          style.borderLeftColor, style.borderTopColor],
        radius: style.borderTopLeftRadius,
        animation: [style.animationDuration, style.animationTimingFunction, style.animationIterationCount],
        end: keyframes.at(-1).transform,
      };
    });
    assert.deepEqual(spinner, {
      size: ['28px', '28px'],
      margins: ['28px', '0px'],
      centred: true,
      gapToLogo: 28,
      border: ['3px', 'solid', 'rgba(29, 29, 31, 0.12)', 'rgba(29, 29, 31, 0.12)', 'rgba(29, 29, 31, 0.12)',
        'rgb(0, 102, 204)'],
      radius: '50%',
      animation: ['0.8s', 'linear', 'infinite'],
      end: 'rotate(360deg)',
    });
    await page.close();
  });

  it('darkens the button under the pointer and rings it on keyboard focus', async () => {
    const { page } = await load(offlineQuery(serviceTarget));
    const button = page.locator('#retry');
    const look = () => button.evaluate((element) => {
      const style = getComputedStyle(element);
      return {
        background: style.backgroundColor,
        outline: [style.outlineStyle, style.outlineWidth, style.outlineColor, style.outlineOffset],
      };
    });
    // Focus moved from the keyboard: away and back.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'retry');
    assert.deepEqual(await look(), {
      background: 'rgb(0, 102, 204)', outline: ['solid', '2px', 'rgb(64, 156, 255)', '3px'],
    });
    await button.hover();
    assert.equal((await look()).background, 'rgb(0, 76, 153)');
    await page.mouse.move(0, 0);
    assert.equal((await look()).background, 'rgb(0, 102, 204)');
    await page.close();
  });
});
