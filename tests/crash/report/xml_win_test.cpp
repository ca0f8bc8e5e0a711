/*
 * Checks that SaveXMLToFile writes the tree with CRLF line ends and high bytes as decimal
 * references, and that saving into a folder that does not exist throws EFCreateError.
 */
#include <gtest/gtest.h>

#include "crash/report/xml.h"
#include "rt/exception.h"
#include "tests/support/driver_win.h"

TEST(XMLFile, EveryLineEndsInCrLf) {
    driver::TTempFolder dir;
    TXMLItem doc("Doc");
    doc.AddItem("Log")->AddItem("Line")->AddField("Label", "\xCE\xF8\xE8\xE1\xEA\xE0");  // "Ошибка"
    doc.SaveXMLToFile(dir / "report.xml");
    EXPECT_EQ(driver::ReadFile(dir / "report.xml"),
              "<Doc>\r\n  <Log>\r\n    <Line Label=\"&#206;&#248;&#232;&#225;&#234;&#224;\"/>\r\n  </Log>\r\n</Doc>\r\n");
    EXPECT_THROW(doc.SaveXMLToFile(dir / "missing\\report.xml"), EFCreateError);
}
