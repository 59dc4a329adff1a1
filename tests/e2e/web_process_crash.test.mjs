// When the engine's web process behind the main window dies, the program
// says so on standard error and loads the shell page again; when it dies
// again soon after, it shows a plain error page whose button brings the
// shell page back. The process is killed as the kernel's OOM killer would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { startEnvironment, startApp, openSession, invokeScript, waitUntil } from './harness.mjs';

let env, app, session;
before(async () => {
  env = await startEnvironment();
  app = await startApp(env);
  session = await openSession(app);
  await session.waitFor(
    'return location.href.startsWith("zorva://localhost") && !!window.__deskshell',
  );
});
after(async () => {
  await session?.close();
  await app?.stop();
  await env?.stop();
});

// The engine's web processes: children of the program named WebKitWebProcess
// (the kernel keeps 15 characters of the name).
function webProcesses(parent) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === parent && name.startsWith('WebKitWebProces')) found.push(Number(entry));
    } catch {
      /* gone meanwhile */
    }
  }
  return found;
}

async function killWebProcesses() {
  const pids = await waitUntil(
    () => {
      const p = webProcesses(app.pid);
      return p.length ? p : null;
    },
    20000,
    'a web process of the program',
  );
  for (const pid of pids) process.kill(pid, 'SIGKILL');
  await waitUntil(
    () => pids.every((pid) => !webProcesses(app.pid).includes(pid)),
    20000,
    'the kill',
  );
  return pids;
}

// The bridge answers on the shell page; a session that lost its page is
// replaced, since the automation may not follow the engine's restart.
async function shellPageAnswers() {
  try {
    const href = await session.execute('return location.href');
    if (!href.startsWith('zorva://localhost')) return false;
    const answer = await session.executeAsync(invokeScript('app.name'));
    return answer.ok === 'Zorva Code' ? true : false;
  } catch {
    await session.close();
    session = await openSession(app);
    return false;
  }
}

test('a killed web process is logged and the shell page comes back, answering calls', async () => {
  const killed = await killWebProcesses();
  await waitUntil(shellPageAnswers, 60000, 'the shell page answering again');
  assert.match(app.stderr(), /the web process of web view main .*; reloading its start page/);
  assert.ok(!webProcesses(app.pid).some((pid) => killed.includes(pid)));
});

test('a second death soon after shows the error page, whose button brings the shell page back', async () => {
  await killWebProcesses();
  await waitUntil(
    async () => {
      try {
        return await session.execute(
          'return !!document.getElementById("retry") && document.title === "Page stopped"',
        );
      } catch {
        await session.close();
        session = await openSession(app);
        return false;
      }
    },
    60000,
    'the error page',
  );
  assert.match(app.stderr(), /it ended twice in a short time, showing the error page/);
  await session.click('#retry');
  await waitUntil(shellPageAnswers, 60000, 'the shell page after the retry');
});
