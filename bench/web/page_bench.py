#!/usr/bin/python3
"""The web page's first load in headless chromium, beside a static page of the same size.

Ours: navigation start to the ten results shown, the case typed and Calculate pressed by a
script as soon as the page is ready (the tables fetched, the lists filled), against the real
vilo-server over a fresh folder of the default tables. Baseline: navigation start to the load
event of a static page whose HTML, script and style sheet have the same sizes as the page's,
served from the same machine by a plain static file server. The browser's cache is off, so
every load fetches every file. Both are measured alternately in one browser and written as
Google Benchmark JSON (medians) for bench/table.py.

Usage: page_bench.py VILO_SERVER VILO_TABLES OUT.json [REPETITIONS]
"""
import functools
import http.server
import json
import os
import shutil
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
from datetime import datetime

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

SERVER, TABLES_TOOL, OUT = sys.argv[1:4]
REPETITIONS = int(sys.argv[4]) if len(sys.argv) > 4 else 5
LOADS = 10  # loads of each page per repetition

# Put into every document before its own scripts run (through the browser's debugging
# protocol, so no round trip of the driver falls inside the measured time): on the page,
# as soon as it is ready (the tables fetched, the lists filled), types a case, presses
# Calculate and notes the time since navigation start at which the results are shown.
AUTOMATE = """
window.__viloDone = null;
document.addEventListener('DOMContentLoaded', () => {
  if (!document.getElementById('calculate')) return;
  const ready = () => document.body.dataset.ready === 'true' && document.querySelector('#city-list option');
  const go = () => {
    const values = {indoor_temp: '20', moisture_supplement: '4', length: '15', width: '10',
                    concrete_thickness: '0.1', insulation_thickness: '0.1'};
    for (const [id, v] of Object.entries(values)) document.getElementById(id).value = v;
    const results = document.getElementById('results');
    new MutationObserver((m, o) => { if (!results.hidden) { o.disconnect(); window.__viloDone = performance.now(); } })
      .observe(results, {attributes: true, childList: true});
    document.getElementById('calculate').click();
  };
  const wait = () => (ready() ? go() : requestAnimationFrame(wait));
  wait();
});
"""
CALCULATED = """
const done = arguments[arguments.length - 1];
const check = () => (window.__viloDone != null ? done(window.__viloDone) : setTimeout(check, 5));
check();
"""
LOADED = """
const done = arguments[arguments.length - 1];
const check = () => { const t = performance.getEntriesByType('navigation')[0];
  if (t && t.loadEventEnd > 0) done(t.loadEventEnd); else setTimeout(check, 5); };
check();
"""


def start_server(folder):
    """vilo-server on a free port (it names it on standard error) over the default tables."""
    tables = os.path.join(folder, 'tables')
    subprocess.run([TABLES_TOOL, 'copy', '--defaults', tables], check=True, capture_output=True)
    log = open(os.path.join(folder, 'server.log'), 'w+')
    process = subprocess.Popen([SERVER, '--listen', '127.0.0.1:0', '--tables', tables], stdout=log, stderr=log,
                               env=dict(os.environ, QT_QPA_PLATFORM='offscreen', HOME=folder))
    for _ in range(600):
        log.seek(0)
        found = re.search(r'listening on (http://[^/\s]+)', log.read())
        if found:
            return process, found.group(1)
        if process.poll() is not None:
            break
        time.sleep(0.05)
    log.seek(0)
    raise RuntimeError('vilo-server did not start: ' + log.read())


def static_twin(url, folder):
    """A static page with files of the page's sizes, served from folder."""
    twin = os.path.join(folder, 'twin')
    os.makedirs(os.path.join(twin, 'assets'))
    sizes = {name: len(urllib.request.urlopen(f'{url}/{name}').read())
             for name in ['', 'assets/app.js', 'assets/app.css']}
    head = '<!doctype html><html><head><link rel="stylesheet" href="assets/app.css">' \
           '<script defer src="assets/app.js"></script></head><body><p>Static</p><!--'
    with open(os.path.join(twin, 'index.html'), 'w') as f:
        f.write(head + 'x' * max(0, sizes[''] - len(head) - 17) + '--></body></html>')
    with open(os.path.join(twin, 'assets/app.js'), 'w') as f:
        f.write('document.body.dataset.ready="true";/*' + 'x' * sizes['assets/app.js'] + '*/')
    with open(os.path.join(twin, 'assets/app.css'), 'w') as f:
        f.write('p{margin:0}/*' + 'x' * sizes['assets/app.css'] + '*/')
    handler = functools.partial(Quiet, directory=twin)
    httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd, f'http://127.0.0.1:{httpd.server_address[1]}/'


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def browser():
    options = webdriver.ChromeOptions()
    for argument in ['--headless=new', '--no-sandbox', '--disable-dev-shm-usage', '--window-size=1280,1000',
                     '--accept-lang=en-GB,en']:
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(shutil.which('chromedriver')), options=options)
    driver.set_script_timeout(30)
    driver.execute_cdp_cmd('Network.enable', {})
    driver.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': True})
    driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': AUTOMATE})
    return driver


def load(driver, url, script):
    driver.get('about:blank')
    driver.get(url)
    return driver.execute_async_script(script) / 1000.0


def entry(name, seconds, repetitions):
    return {'name': f'{name}_median', 'run_name': name, 'run_type': 'aggregate', 'aggregate_name': 'median',
            'repetitions': repetitions, 'iterations': LOADS, 'real_time': statistics.median(seconds),
            'cpu_time': statistics.median(seconds), 'time_unit': 's'}


def main():
    folder = tempfile.mkdtemp(prefix='vilo-web-bench-')
    process, url = start_server(folder)
    httpd, twin = static_twin(url, folder)
    driver = browser()
    try:
        load(driver, url + '/', CALCULATED)  # warm the server's and the browser's start-up
        ours, base = [], []
        for _ in range(REPETITIONS):
            a, b = [], []
            for _ in range(LOADS):
                a.append(load(driver, url + '/', CALCULATED))
                b.append(load(driver, twin, LOADED))
            ours.append(statistics.mean(a))
            base.append(statistics.mean(b))
    finally:
        driver.quit()
        httpd.shutdown()
        process.terminate()
        process.wait(10)
        shutil.rmtree(folder, ignore_errors=True)
    result = {
        'context': {'date': datetime.now().isoformat(), 'load_avg': list(os.getloadavg()),
                    'executable': 'page_bench.py'},
        'benchmarks': [entry('BM_WebPageFirstLoadToResults/manual_time', ours, REPETITIONS),
                       entry('BM_WebStaticPageSameSize/manual_time', base, REPETITIONS)],
    }
    with open(OUT, 'w') as f:
        json.dump(result, f, indent=1)
    print(f'page to results {statistics.median(ours) * 1000:.1f} ms, static page of the same size '
          f'{statistics.median(base) * 1000:.1f} ms, ratio {statistics.median(ours) / statistics.median(base):.2f}')


if __name__ == '__main__':
    main()
