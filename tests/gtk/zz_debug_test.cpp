/*
 * Opens every page, waits one second, then for each label in kAllPages runs a script and prints
 * its result or error to standard output. It asserts nothing, so it only reports what each page
 * loaded.
 */
#include <gtest/gtest.h>
#include "gtk_test_support.h"
namespace rz::test {
TEST(Debug, Pages) {
  open_all_pages();
  pump_for(std::chrono::milliseconds(1000));
  for (const std::string& label : kAllPages) {
    // If a page has no script, src[0] is undefined, the import rejects, and the error lands in err
    // instead of aborting the report.
    auto r = run_js(label, R"JS(
      const before = typeof window.__rz_event; const src = [...document.scripts].map(s => s.src);
      let err = null;
      try { await import(src[0]); } catch (e) { err = String(e); }
      return { before, ready: document.readyState, src, rz: typeof window.__rz_event, err,
        res: performance.getEntriesByType('resource').map(e => e.name + ' ' + e.responseStatus) , root: document.getElementById('root')?.innerHTML.length };
    )JS");
    std::cout << label << ": " << (r ? r->dump() : r.error()) << "\n";
  }
}
}
