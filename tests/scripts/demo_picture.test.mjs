// The README's picture of a run is drawn from the prompts as they are: a
// change to a prompt's text or colour that leaves the committed picture
// behind fails here.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { PICTURE, REDRAW_COMMAND, drawPicture } from "../../scripts/demo-picture.mjs";
import { repoRoot } from "../e2e/helpers.mjs";

test("the committed picture of a run is what today's prompts draw", async () => {
  // A question that the session no longer finds ends the drawing early.
  const drawn = await drawPicture().catch((error) => {
    throw new Error(`${error.message}\nthe prompts changed: fit the session in scripts/demo-picture.mjs to them, then run \`${REDRAW_COMMAND}\``);
  });
  const committed = fs.readFileSync(PICTURE, "utf8");
  assert.ok(
    drawn === committed,
    `${path.relative(repoRoot, PICTURE)} is not what the prompts draw today: run \`${REDRAW_COMMAND}\` and commit it`,
  );
});

test("the picture is text in the prompts' colours, with no bitmap in it", async () => {
  const svg = fs.readFileSync(PICTURE, "utf8");
  assert.doesNotMatch(svg, /<image|data:/);
  // The answered name, green as the prompts draw an answer, and the report's cd line.
  assert.match(svg, /class="c2">my-app<\/tspan>/);
  assert.match(svg, />cd my-app<\/tspan>/);
});
