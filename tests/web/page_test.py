#!/usr/bin/python3
"""The office web page in a real browser against the real vilo-server.

Headless chromium, driven through chromedriver, uses the page as an engineer does in both
languages: types a case with the language's decimal separator, picks rows by typing their
names, calculates (by the button and by Enter) and compares the ten results with vilo-calc's
for the same case and tables; sees the desktop's error text for a number that is not one;
draws the design; downloads the report and reads it with pdftotext; saves the case and
opens it again; and calculates with the keyboard alone.

Usage: page_test.py VILO_SERVER VILO_CALC VILO_TABLES AXE_JS
(AXE_JS: the accessibility checker's script from web/node_modules/axe-core.)
Exits 77 (ctest's SKIP) when chromium, chromedriver or selenium is missing.
"""
import csv
import io
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

SKIP = 77
try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print('SKIP: python3-selenium is not installed')
    sys.exit(SKIP)

CHROMIUM = shutil.which('chromium') or shutil.which('chromium-browser')
CHROMEDRIVER = shutil.which('chromedriver')
if not CHROMIUM or not CHROMEDRIVER:
    print('SKIP: chromium or chromium-driver is not installed')
    sys.exit(SKIP)

SERVER, CALC, TABLES_TOOL, AXE = sys.argv[1:5]
del sys.argv[1:5]

INPUT_KEYS = ['indoor_temp', 'moisture_supplement', 'length', 'width', 'concrete_thickness', 'insulation_thickness']
RESULT_KEYS = ['total_resistance', 'equivalent_thickness', 'u0', 'ground_temp', 'ground_vapour_content',
               'concrete_top_temp', 'concrete_top_vapour_content', 'concrete_top_rh', 'july_rh', 'delta_t']

# One case per language, typed as a user of that language types it; the picks are the
# second rows of their tables (the first is what the page starts with).
CASES = {
    'en': {'inputs': {'indoor_temp': '20', 'moisture_supplement': '4', 'length': '15', 'width': '4.5',
                      'concrete_thickness': '0.1', 'insulation_thickness': '0.15'},
           'accept': 'en-GB,en', 'separator': '.'},
    'sv': {'inputs': {'indoor_temp': '21', 'moisture_supplement': '3,5', 'length': '12', 'width': '8',
                      'concrete_thickness': '0,12', 'insulation_thickness': '0,2'},
           'accept': 'sv-SE,sv,en', 'separator': ','},
}
NOT_A_NUMBER = "'12x' is not a valid floating point value."


class Server:
    """vilo-server on a free port over a fresh folder of the default tables."""

    def __init__(self, folder):
        self.tables = os.path.join(folder, 'tables')
        subprocess.run([TABLES_TOOL, 'copy', '--defaults', self.tables], check=True, capture_output=True)
        env = dict(os.environ, QT_QPA_PLATFORM='offscreen', HOME=folder,
                   XDG_CONFIG_HOME=os.path.join(folder, 'config'), XDG_DATA_HOME=os.path.join(folder, 'data'))
        self.log = open(os.path.join(folder, 'server.log'), 'w+')
        # Port 0: the server takes a free port and names it on standard error.
        self.process = subprocess.Popen([SERVER, '--listen', '127.0.0.1:0', '--tables', self.tables],
                                        stdout=self.log, stderr=self.log, env=env)
        deadline = time.monotonic() + 30
        while True:
            self.log.seek(0)
            found = re.search(r'listening on (http://[^/\s]+)', self.log.read())
            if found:
                self.url = found.group(1)
                break
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.log.seek(0)
                raise RuntimeError('vilo-server did not start: ' + self.log.read())
            time.sleep(0.05)

    def rows(self, language, kind):
        with urllib.request.urlopen(f'{self.url}/api/tables?language={language}', timeout=10) as answer:
            return json.load(answer)['tables'][kind]['rows']

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.log.close()


def vilo_calc(tables, language, case):
    """The ten results vilo-calc writes for the case, as the window shows them."""
    columns = INPUT_KEYS + ['floor_structure', 'vapour_barrier', 'city', 'concrete', 'insulation', 'soil', 'floor']
    row = [case['inputs'][k] for k in INPUT_KEYS] + ['1', '0'] + [case['picks'][k] for k in
                                                                   ['city', 'concrete', 'insulation', 'soil', 'floor']]
    text = io.StringIO()
    csv.writer(text, delimiter=';', lineterminator='\n').writerows([columns, row])
    done = subprocess.run([CALC, '--language', language, '--tables', tables, '--decimal-separator', case['separator'],
                           '--output-separator', 'comma', '--output-decimal-separator', '.', '-'],
                          input=text.getvalue(), capture_output=True, text=True, check=True)
    answer = next(csv.DictReader(io.StringIO(done.stdout)))
    return {key: answer[key] for key in RESULT_KEYS}


def browser(accept, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ['--headless=new', '--no-sandbox', '--disable-dev-shm-usage', '--window-size=1280,1000',
                     f'--lang={accept.split(",")[0]}', f'--accept-lang={accept}']:
        options.add_argument(argument)
    options.add_experimental_option('prefs', {
        'intl.accept_languages': accept,
        'download.default_directory': downloads,
        'download.prompt_for_download': False,
    })
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.implicitly_wait(0)
    return driver


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='vilo-web-')
        cls.server = Server(cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def open_page(self, language):
        self.downloads = tempfile.mkdtemp(dir=self.folder)
        self.driver = browser(CASES[language]['accept'], self.downloads)
        self.addCleanup(self.driver.quit)
        self.driver.get(self.server.url + '/')
        self.wait_for(lambda d: d.find_element(By.CSS_SELECTOR, 'body[data-ready="true"]'))
        # The lists are filled once the tables have come.
        self.wait_for(lambda d: d.find_elements(By.CSS_SELECTOR, '#city-list option'))

    def wait_for(self, condition, seconds=20):
        try:
            return WebDriverWait(self.driver, seconds).until(condition)
        except TimeoutException:
            problem = self.driver.find_element(By.ID, 'problem').text
            self.fail(f'timed out; the page says: {problem!r}')

    def box(self, name):
        return self.driver.find_element(By.ID, name)

    def type_into(self, name, text):
        box = self.box(name)
        box.clear()
        box.send_keys(text)
        return box

    def results(self):
        return {key: self.box(f'out-{key}').text for key in RESULT_KEYS}

    def press(self, button, by_enter_in=None):
        """Presses a button (or Enter in a box) and waits for the page's answer: the
        button is busy from the press until the server has answered."""
        if by_enter_in:
            self.box(by_enter_in).send_keys(Keys.ENTER)
        else:
            self.box(button).click()
        self.wait_for(lambda d: d.find_element(By.ID, button).get_attribute('aria-busy') is None)

    def pick(self, kind, name):
        """Picks a row by typing the start of its name and then the rest, as a user
        narrows the list; the list must offer the row."""
        box = self.box(kind)
        box.clear()
        box.send_keys(name[:3])
        offered = [o.get_attribute('value') for o in self.driver.find_elements(By.CSS_SELECTOR, f'#{kind}-list option')]
        self.assertIn(name, offered)
        box.send_keys(name[3:])

    def downloaded(self, name):
        path = os.path.join(self.downloads, name)
        deadline = time.monotonic() + 20
        while not os.path.exists(path) or os.path.exists(path + '.crdownload'):
            self.assertLess(time.monotonic(), deadline, f'{name} was not downloaded')
            time.sleep(0.1)
        time.sleep(0.2)
        return path

    def assert_accessible(self):
        """No WCAG 2 A/AA fault the checker finds (labels, contrast, ARIA, names), at a
        desktop width and at a narrow one (a phone, or 200 % zoom of a small window),
        where nothing may need scrolling sideways."""
        with open(AXE) as f:
            self.driver.execute_script(f.read())
        for width in [1280, 400]:
            self.driver.set_window_size(width, 1000)
            found = self.driver.execute_async_script(
                "axe.run(document, {runOnly: ['wcag2a', 'wcag2aa']}).then(r => arguments[0](r.violations"
                ".map(v => v.id + ': ' + v.nodes.map(n => n.target.join(' ')).join(', '))))")
            self.assertEqual(found, [], f'at {width} px')
            overflow = self.driver.execute_script(
                'return document.documentElement.scrollWidth - document.documentElement.clientWidth')
            self.assertLessEqual(overflow, 0, f'sideways scrolling at {width} px')
        self.driver.set_window_size(1280, 1000)

    def test_each_language(self):
        for language in ['en', 'sv']:
            with self.subTest(language=language):
                self.use_page(language)

    def type_case(self, language):
        """Opens the page and types the language's case, picking the second row of every
        table by typing its name; answers the case as typed."""
        case = dict(CASES[language])
        self.open_page(language)
        for key, text in case['inputs'].items():
            self.type_into(key, text)
        case['picks'] = {}
        for kind in ['city', 'concrete', 'insulation', 'soil', 'floor']:
            name = self.server.rows(language, kind)[1][0]
            case['picks'][kind] = name
            self.pick(kind, name)
        if not self.box('floor_structure').is_selected():
            self.box('floor_structure').click()
        return case

    def use_page(self, language):
        case = self.type_case(language)
        self.assertEqual(self.driver.find_element(By.TAG_NAME, 'html').get_attribute('lang'), language)
        self.assertIn('0,1' if language == 'sv' else '0.1', self.box('decimal-note').text)

        expected = vilo_calc(self.server.tables, language, case)
        self.press('calculate', by_enter_in='width' if language == 'sv' else None)
        self.assertEqual(self.box('problem').text, '')
        self.assertEqual(self.results(), expected)
        # A width under 5 m is warned about (the English case), and the verdict is given
        # in words, not by colour alone.
        warnings = self.box('warnings')
        self.assertEqual(warnings.is_displayed(), language == 'en')
        verdict = self.box('verdict')
        self.assertTrue(verdict.is_displayed())
        self.assertRegex(verdict.text, r'OK')

        # A text that is not a number: the desktop's error text, tied to its box, and the
        # results and what was typed stay.
        self.type_into('length', '12x')
        self.press('calculate')
        self.assertEqual(self.box('problem').text, NOT_A_NUMBER)
        self.assertEqual(self.box('length').get_attribute('value'), '12x')
        self.assertEqual(self.results(), expected)
        self.assertEqual(self.box('length').get_attribute('aria-invalid'), 'true')
        described = self.box('length').get_attribute('aria-describedby').split()
        self.assertIn(NOT_A_NUMBER, [self.box(i).text for i in described])
        self.type_into('length', case['inputs']['length'])

        self.assert_accessible()

        # The report, with the details typed in the form.
        project = 'Hus 12 Åby' if language == 'sv' else 'House 12 Aby'
        self.type_into('details-project', project)
        if self.box('include-design').is_selected():
            self.box('include-design').click()
        self.box('report').click()
        pdf = self.downloaded('vilo-report.pdf')
        text = subprocess.run(['pdftotext', pdf, '-'], capture_output=True, text=True, check=True).stdout
        self.assertIn(project, text)
        # The report's own number dialect is the server's to choose; the figure is the same.
        self.assertIn(expected['concrete_top_rh'].replace('.', case['separator']), text.replace('.', case['separator']))

        # Save the case, change the page, open the saved case: the page holds it again.
        self.box('save-case').click()
        saved = self.downloaded('case.vilo')
        self.type_into('indoor_temp', '5')
        self.type_into('details-project', 'other')
        self.box('open-case').send_keys(saved)
        self.wait_for(lambda d: d.find_element(By.ID, 'case-status').text)
        self.assertEqual(self.box('indoor_temp').get_attribute('value'), case['inputs']['indoor_temp'])
        self.assertEqual(self.box('details-project').get_attribute('value'), project)
        for kind, name in case['picks'].items():
            self.assertEqual(self.box(kind).get_attribute('value'), name)

        # A file that is not a case: the desktop's refusal, and nothing typed is lost.
        damaged = os.path.join(self.downloads, 'damaged.vilo')
        with open(damaged, 'w') as out:
            out.write('{"format": ')
        self.box('open-case').send_keys(damaged)
        self.wait_for(lambda d: d.find_element(By.ID, 'problem').text)
        self.assertIn("'damaged.vilo'", self.box('problem').text)
        self.assertEqual(self.box('indoor_temp').get_attribute('value'), case['inputs']['indoor_temp'])
        self.driver.quit()

    def test_design(self):
        """The design part in Swedish: verdict, least thickness, chart and points, and the
        report's page two with it."""
        probe = urllib.request.Request(self.server.url + '/api/design', data=b'{}', method='POST',
                                       headers={'Content-Type': 'application/json'})
        try:
            urllib.request.urlopen(probe, timeout=10)
        except urllib.error.HTTPError as e:
            if e.code == 404:
                self.skipTest('this vilo-server serves no /api/design')
        self.type_case('sv')
        self.press('calculate')
        self.press('show-design')
        self.assertEqual(self.box('problem').text, '')
        self.assertTrue(self.box('design-verdict').text.strip())
        # The verdict and the least thickness, each said once.
        said = [li.text for li in self.driver.find_elements(By.CSS_SELECTOR, '#design-verdict li')]
        said += [self.box('least').text] if self.box('least').is_displayed() else []
        self.assertGreaterEqual(len(said), 2, said)
        self.assertEqual(len(set(said)), len(said), said)
        self.assertTrue(self.driver.find_elements(By.CSS_SELECTOR, '#chart canvas'))
        # The inputs' own point on the curves, read from results with the decimal comma.
        self.assertTrue(self.driver.find_elements(By.CSS_SELECTOR, '#chart-legend .key-current'))
        self.assertGreater(len(self.driver.find_elements(By.CSS_SELECTOR, '#points tbody tr')), 2)
        self.assert_accessible()
        self.assertTrue(self.box('include-design').is_selected())
        self.box('report').click()
        pdf = self.downloaded('vilo-report.pdf')
        info = subprocess.run(['pdfinfo', pdf], capture_output=True, text=True, check=True).stdout
        self.assertRegex(info, r'Pages:\s+2\b')
        # Page two: the chart's title, the verdict and the inputs to calculate it again.
        two = subprocess.run(['pdftotext', '-f', '2', '-l', '2', pdf, '-'], capture_output=True, text=True,
                             check=True).stdout
        for text in ('Dimensionering', 'RF mot', 'Indata', 'Intervall', said[0].split()[0]):
            self.assertIn(text, two)

    def test_keyboard_alone(self):
        """From the top of the page, Tab reaches every input in order and Calculate; the
        focused control is visibly marked."""
        self.open_page('en')
        values = CASES['en']['inputs']
        typed = []
        for _ in range(40):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            active = self.driver.switch_to.active_element
            name = active.get_attribute('id')
            outline = self.driver.execute_script('return getComputedStyle(arguments[0]).outlineStyle', active)
            self.assertNotEqual(outline, 'none', f'{name} shows no focus')
            if name in values and name not in typed:
                active.send_keys(values[name])
                typed.append(name)
            if name == 'calculate':
                break
        self.assertEqual(sorted(typed), sorted(values))
        self.assertEqual(self.driver.switch_to.active_element.get_attribute('id'), 'calculate')
        ActionChains(self.driver).send_keys(Keys.SPACE).perform()
        self.wait_for(lambda d: d.find_element(By.ID, 'results').is_displayed()
                      or d.find_element(By.ID, 'problem').is_displayed())
        self.assertEqual(self.box('problem').text, '')
        self.assertRegex(self.box('out-concrete_top_rh').text, r'^\d+\.\d{4}$')

        # The connection lost: the page says so, and the inputs and results stay.
        shown = self.results()
        self.driver.execute_cdp_cmd('Network.enable', {})
        self.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
            'offline': True, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})
        self.type_into('width', '11')
        self.press('calculate')
        self.assertIn('no connection', self.box('problem').text)
        self.assertEqual(self.box('width').get_attribute('value'), '11')
        self.assertEqual(self.results(), shown)

    def test_language_switch_keeps_the_case(self):
        """Switching to Swedish keeps the case: numbers get the decimal comma, picks stay on
        the same rows of the Swedish tables; the choice outlives a reload."""
        self.open_page('en')
        self.type_into('concrete_thickness', '0.12')
        self.type_into('width', 'wide')
        english, swedish = self.server.rows('en', 'soil'), self.server.rows('sv', 'soil')
        self.pick('soil', english[2][0])
        self.box('language').click()
        self.wait_for(lambda d: d.find_element(By.TAG_NAME, 'html').get_attribute('lang') == 'sv')
        self.wait_for(lambda d: d.find_element(By.ID, 'soil').get_attribute('value') == swedish[2][0])
        self.assertEqual(self.box('concrete_thickness').get_attribute('value'), '0,12')
        self.assertEqual(self.box('width').get_attribute('value'), 'wide')
        self.assertIn('0,1', self.box('decimal-note').text)
        self.driver.refresh()
        self.wait_for(lambda d: d.find_element(By.CSS_SELECTOR, 'body[data-ready="true"]'))
        self.assertEqual(self.driver.find_element(By.TAG_NAME, 'html').get_attribute('lang'), 'sv')

    def test_table_change_reloads_the_lists(self):
        """A row added in the table editor reaches the open page's list without a reload;
        the pick stays and the page says what happened."""
        self.open_page('en')
        second = self.server.rows('en', 'city')[1][0]
        self.pick('city', second)
        self.assertEqual(self.box('notice').text, '')
        with sqlite3.connect(os.path.join(self.server.tables, 'CityEng.DB')) as db:
            db.execute('INSERT INTO CityEng VALUES (?, 7.5, 6.8, 80, 10.9)', ('Newtown',))
        self.wait_for(lambda d: d.find_elements(By.CSS_SELECTOR, '#city-list option[value="Newtown"]'), 30)
        self.assertTrue(self.box('notice').text)
        self.assertEqual(self.box('city').get_attribute('value'), second)


if __name__ == '__main__':
    unittest.main(verbosity=2)
