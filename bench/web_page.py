"""The web page in headless Chromium: how soon after it is opened it can
show a password (the page aims at under a second), opened in a fresh browser
(the first opening pays for the browser's own start) and again four times;
then one derivation in the page, timed in the page's own CPU time. Writes its
figures as JSON to OUT, for bench/write_performance.py.

Called by bench/run with the network off (tests/web/run_page_test.sh):
    python3 bench/web_page.py PAGE OUT
"""
import json, os, statistics, sys, tempfile
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for flag in ("--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking "
             "--disable-component-update --disable-sync --user-data-dir=" + tempfile.mkdtemp()).split():
    options.add_argument(flag)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
ready = []
for _ in range(5):
    driver.get("file://" + os.path.abspath(sys.argv[1]))
    ready.append(driver.execute_async_script("""
        const done = arguments[0];
        const look = () => { const m = performance.getEntriesByName('quenvale-ready')[0];
                             m ? done(m.startTime) : setTimeout(look, 1); };
        look();"""))
# The page's own module and binding, timed in the page: the binding (text to
# bytes, copies in and out, wipes) and the bare export on bytes in place. The
# renderer's CPU time (Chromium's ThreadTime, in thread ticks) is what is
# compared with the benchmark's CPU time: on a shared machine wall time
# mostly measures the other processes. Medians of 7 rounds after a warm-up
# round that lets the engine tier the module up.
driver.execute_cdp_cmd("Performance.enable", {"timeDomain": "threadTicks"})
driver.execute_async_script("""
    const done = arguments[0];
    const bytes = Uint8Array.from(atob(document.getElementById('module').textContent.trim()),
                                  (c) => c.charCodeAt(0));
    quenvaleInstantiate(bytes).then((core) => {
      const master = new TextEncoder().encode('my master password');
      const scene = new TextEncoder().encode('github.com');
      const m = core.QuenvaleReserve(master.length), s = core.QuenvaleReserve(scene.length);
      const r = core.QuenvaleReserve(16);
      new Uint8Array(core.memory.buffer, m, master.length).set(master);
      new Uint8Array(core.memory.buffer, s, scene.length).set(scene);
      window.quenvaleBench = {
        binding: () => quenvaleDerive(core, master, scene, 15),
        bare: () => core.QuenvaleDerive(m, master.length, s, scene.length, 15, r),
      };
      done();
    });""")
rounds = 20000
def cpu_us(kind):
    thread = lambda: next(m["value"] for m in driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
                          if m["name"] == "ThreadTime")
    before = thread()
    driver.execute_script("const f = quenvaleBench[arguments[0]]; for (let i = 0; i < arguments[1]; ++i) f();",
                          kind, rounds)
    return (thread() - before) * 1e6 / rounds
cpu_us("binding"), cpu_us("bare")
samples = {"binding": [], "bare": []}
for _ in range(7):
    for kind in samples:
        samples[kind].append(cpu_us(kind))
page_us, export_us = (statistics.median(samples[k]) for k in ("binding", "bare"))
driver.quit()
with open(sys.argv[2], "w") as out:
    json.dump({"size": os.path.getsize(sys.argv[1]), "ready_first_ms": ready[0],
               "ready_again_ms": statistics.median(ready[1:]), "binding_us": page_us,
               "bare_us": export_us}, out)
