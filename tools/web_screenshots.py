#!/usr/bin/python3
"""Makes the README's screenshots of the office web page (docs/screenshots/web-en.png and
web-sv.png): vilo-server over a fresh folder of the default tables, headless chromium with
the browser's language set to each language, a case typed and calculated and its design
drawn, the page photographed at a desktop width down to the chart.

Usage: web_screenshots.py VILO_SERVER VILO_TABLES OUT_FOLDER [WIDTH]
"""
import os
import shutil
import re
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

SERVER, TABLES_TOOL, OUT = sys.argv[1:4]
WIDTH = int(sys.argv[4]) if len(sys.argv) > 4 else 1100
CASES = {
    'en': ('en-GB,en', {'indoor_temp': '20', 'moisture_supplement': '4', 'length': '15', 'width': '10',
                        'concrete_thickness': '0.1', 'insulation_thickness': '0.05'}, 'Lund', 5),
    'sv': ('sv-SE,sv', {'indoor_temp': '20', 'moisture_supplement': '4', 'length': '15', 'width': '10',
                        'concrete_thickness': '0,1', 'insulation_thickness': '0,05'}, 'Lund', 5),
}


def main():
    folder = tempfile.mkdtemp(prefix='vilo-web-shots-')
    tables = os.path.join(folder, 'tables')
    subprocess.run([TABLES_TOOL, 'copy', '--defaults', tables], check=True, capture_output=True)
    log = open(os.path.join(folder, 'server.log'), 'w+')
    server = subprocess.Popen([SERVER, '--listen', '127.0.0.1:0', '--tables', tables], stdout=log, stderr=log,
                              env=dict(os.environ, HOME=folder, QT_QPA_PLATFORM='offscreen'))
    try:
        url = None
        for _ in range(600):
            log.seek(0)
            found = re.search(r'listening on (http://[^/\s]+)', log.read())
            if found:
                url = found.group(1)
                break
            time.sleep(0.05)
        if not url:
            log.seek(0)
            raise RuntimeError('vilo-server did not start: ' + log.read())
        for language, (accept, inputs, city, floor_row) in CASES.items():
            shoot(url, language, accept, inputs, city, floor_row)
    finally:
        server.terminate()
        server.wait(10)
        shutil.rmtree(folder, ignore_errors=True)


def shoot(url, language, accept, inputs, city, floor_row):
    options = webdriver.ChromeOptions()
    for argument in ['--headless=new', '--no-sandbox', '--disable-dev-shm-usage', f'--window-size={WIDTH},1000',
                     f'--accept-lang={accept}', '--hide-scrollbars']:
        options.add_argument(argument)
    options.add_experimental_option('prefs', {'intl.accept_languages': accept})
    driver = webdriver.Chrome(service=Service(shutil.which('chromedriver')), options=options)
    try:
        driver.get(url + '/')
        wait = WebDriverWait(driver, 20)
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#city-list option'))
        for key, text in inputs.items():
            driver.find_element(By.ID, key).send_keys(text)
        driver.find_element(By.ID, 'city').clear()
        driver.find_element(By.ID, 'city').send_keys(city)
        floor = driver.find_elements(By.CSS_SELECTOR, '#floor-list option')[floor_row].get_attribute('value')
        driver.find_element(By.ID, 'floor').clear()
        driver.find_element(By.ID, 'floor').send_keys(floor)
        driver.find_element(By.ID, 'calculate').click()
        wait.until(lambda d: d.find_element(By.ID, 'results').is_displayed())
        # Down to the chart's legend (the points table, report and case parts below are
        # plain forms and lists), or to the design's fields on a server without the design.
        driver.find_element(By.ID, 'show-design').click()
        wait.until(lambda d: d.find_element(By.ID, 'show-design').get_attribute('aria-busy') is None)
        designed = driver.find_element(By.ID, 'design-out').is_displayed()
        if not designed:
            driver.execute_script("document.getElementById('problem').hidden = true")
        driver.execute_script('window.scrollTo(0, 0); document.activeElement.blur()')
        bottom = driver.execute_script(
            "return document.getElementById(arguments[0]).getBoundingClientRect().bottom + window.scrollY",
            'chart-figure' if designed else 'design-form')
        inner = driver.execute_script('return window.outerHeight - window.innerHeight')
        driver.set_window_size(WIDTH, int(bottom) + 16 + inner)
        time.sleep(0.5)
        driver.save_screenshot(os.path.join(OUT, f'web-{language}.png'))
    finally:
        driver.quit()


if __name__ == '__main__':
    main()
