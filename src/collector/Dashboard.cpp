/*
 * Holds the dashboard as one HTML string, styles and script included, so that the page can be
 * handed out without reading a file. In the browser the script calls refresh at once and then on a
 * timer. Each round asks for the funnel JSON and the two SVG plots together, and writes to the
 * page after all three have arrived and the JSON has been parsed. A round that fails before that
 * leaves the last figures standing and changes just the status line.
 */
#include "collector/CollectorServer.h"

namespace Quarrow::Collector {

// The page designers keep open: the two plots and the table of /v1/funnel, fetched again every
// few seconds. Everything it shows comes from this collector; it loads nothing from elsewhere.
const char* DashboardHtml() {
    // The text has static storage, so callers must not free it, and the page must not contain the
    // raw string's closing mark before its end. The values listed for a table row have to stay in
    // the order of the headings, as cell just appends. Figures go in through textContent, but the
    // plots go in as markup, which is why BarChart escapes the names it is given. dayOneReturn may
    // be absent from the JSON, so it is tested first.
    return R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quarrow level funnel</title>
<link rel="icon" href="data:,">
<style>
  body { font-family: sans-serif; margin: 16px; color: #222; background: #f6f7fb; }
  h1 { font-size: 20px; margin: 0 0 4px; }
  #summary { color: #555; margin-bottom: 12px; }
  .plots { display: flex; flex-wrap: wrap; gap: 12px; }
  .plot { background: #fff; border: 1px solid #ddd; border-radius: 6px; padding: 4px; max-width: 100%; overflow-x: auto; }
  table { border-collapse: collapse; margin-top: 12px; background: #fff; font-size: 13px; }
  th, td { border: 1px solid #ddd; padding: 3px 8px; text-align: right; }
  th { background: #eef0f6; }
  #status { color: #888; font-size: 12px; margin-top: 8px; }
  .error { color: #b00020; }
</style>
</head>
<body>
<h1>Quarrow level funnel</h1>
<div id="summary">loading&hellip;</div>
<div class="plots">
  <div class="plot" id="funnel-plot"></div>
  <div class="plot" id="attempts-plot"></div>
</div>
<table id="levels">
  <thead><tr><th>level</th><th>players</th><th>starts</th><th>wins</th><th>first-try wins</th><th>losses</th>
  <th>left</th><th>tries to win (median)</th><th>tries (p90)</th><th>seconds to win</th><th>drop-off</th></tr></thead>
  <tbody></tbody>
</table>
<div id="status"></div>
<script>
"use strict";
const refreshSeconds = 5;
function cell(row, value) { const td = document.createElement("td"); td.textContent = value; row.appendChild(td); }
async function text(path) {
  const res = await fetch(path, { cache: "no-store" });
  if (!res.ok) throw new Error(path + ": " + res.status);
  return res.text();
}
async function refresh() {
  const status = document.getElementById("status");
  try {
    const [json, funnelSvg, attemptsSvg] = await Promise.all([text("/v1/funnel"), text("/v1/funnel.svg"), text("/v1/attempts.svg")]);
    const funnel = JSON.parse(json);
    document.getElementById("summary").textContent =
      funnel.players + " players, " + funnel.events + " events" +
      (funnel.dayOneReturn ? ", day-1 return " + funnel.dayOneReturn.returned + " of " + funnel.dayOneReturn.players : "");
    // The plots are this collector's own SVG.
    document.getElementById("funnel-plot").innerHTML = funnelSvg;
    document.getElementById("attempts-plot").innerHTML = attemptsSvg;
    const body = document.querySelector("#levels tbody");
    body.replaceChildren();
    for (const l of funnel.levels) {
      const row = document.createElement("tr");
      for (const v of [l.level, l.players, l.starts, l.wins, l.firstTryWins, l.losses, l.leaves,
                       l.attemptsToWin.median, l.attemptsToWin.p90, l.secondsToWin.median, l.dropOff]) cell(row, v);
      body.appendChild(row);
    }
    status.className = "";
    status.textContent = "updated " + new Date().toLocaleTimeString() + "; refreshes every " + refreshSeconds + " s";
    document.body.dataset.refreshed = String(Number(document.body.dataset.refreshed || 0) + 1);
  } catch (e) {
    status.className = "error";
    status.textContent = "cannot reach the collector (" + e.message + "); trying again";
  }
}
refresh();
setInterval(refresh, refreshSeconds * 1000);
</script>
</body>
</html>
)html";
}

}
