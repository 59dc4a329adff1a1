// A private audio server for the end-to-end tests: what every user has, a
// PulseAudio server (or PipeWire behind its PulseAudio interface), here with
// virtual devices only and nothing outside its own temporary directory.
//
//   const audio = await startAudioServer({ kind: 'pulseaudio' | 'pipewire' })
//       audio.env      variables that point a client at it (PULSE_SERVER and a
//                      client configuration that never spawns a server)
//       audio.play(file)         plays a sound file into the virtual
//                                microphone; resolves when it has been played
//       audio.recordSpeakers(file) records what clients play (the playback
//                                sink's monitor) to a WAV file until .stop()
//       audio.watchSpeakers()    listens to the playback sink from now on;
//                                .spokenThenQuiet(ms) resolves once it carried
//                                sound and then none for 1.5 s (a spoken
//                                greeting has ended: its pauses are shorter)
//       audio.sourceOutputs()    open capture streams (pactl's short list)
//       audio.removeMicrophone() unloads the virtual microphone
//       audio.removeAllDevices() unloads every virtual device: no source left
//       audio.pactl(...args)     stdout of pactl against this server
//       await audio.stop()
//   audioServerAvailable(kind) (sync): whether the programs are installed.
//   unreachableAudioEnv(dir): variables for a client that finds no server.
//
// The devices: a null sink "mic_feed" that nobody listens to except the
// virtual microphone "virtual_mic", a source remapped from its monitor (a
// plain monitor is not offered to applications as a microphone); and a null
// sink "speakers" as the default output. Both run at 48 kHz.

import { spawn, execFile, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const execFileAsync = promisify(execFile);
export const MIC = 'virtual_mic';
const FEED = 'mic_feed';
const SPEAKERS = 'speakers';

const onPath = (program) => {
  try {
    execFileSync('sh', ['-c', `command -v ${program}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};

export function audioServerAvailable(kind = 'pulseaudio') {
  const tools = ['pactl', 'paplay', 'parecord'];
  const servers =
    kind === 'pipewire'
      ? ['pipewire', 'wireplumber', 'pipewire-pulse', 'dbus-daemon']
      : ['pulseaudio'];
  return [...tools, ...servers].every(onPath);
}

// Client side: never spawn a server of its own, whatever the system says.
function clientConfig(dir) {
  const file = path.join(dir, 'client.conf');
  writeFileSync(file, 'autospawn = no\n');
  return file;
}

export function unreachableAudioEnv(dir) {
  return {
    PULSE_SERVER: `unix:${path.join(dir, 'no-audio-server')}`,
    PULSE_CLIENTCONFIG: clientConfig(dir),
  };
}

const children = new Set();
process.on('exit', () => {
  for (const child of children) {
    try {
      child.kill('SIGKILL');
    } catch {
      /* gone */
    }
  }
});

function launch(cmd, args, env, log) {
  const child = spawn(cmd, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  children.add(child);
  child.on('exit', () => children.delete(child));
  child.stdout.on('data', (d) => log.push(String(d)));
  child.stderr.on('data', (d) => log.push(String(d)));
  return child;
}

function stopChild(child, ms = 5000) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), ms);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function startAudioServer({ kind = 'pulseaudio' } = {}) {
  const dir = mkdtempSync(path.join(os.tmpdir(), `zorva-e2e-${kind}-`));
  const runtime = path.join(dir, 'run');
  mkdirSync(runtime, { mode: 0o700 });
  // Everything the servers keep goes below `dir`; no session bus of the
  // caller's, no per-user state, no system-wide server.
  const serverEnv = {
    PATH: process.env.PATH,
    HOME: dir,
    XDG_RUNTIME_DIR: runtime,
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_STATE_HOME: path.join(dir, 'state'),
    XDG_DATA_HOME: path.join(dir, 'data'),
    PULSE_RUNTIME_PATH: path.join(runtime, 'pulse'),
    PULSE_STATE_PATH: path.join(dir, 'state', 'pulse'),
  };
  const log = [];
  const started = [];
  let socket;

  const clientEnv = {
    PULSE_SERVER: '',
    PULSE_CLIENTCONFIG: clientConfig(dir),
  };
  const pactl = async (...args) =>
    (
      await execFileAsync('pactl', args, {
        env: { ...serverEnv, ...clientEnv },
        timeout: 20000,
      })
    ).stdout;

  const stop = async () => {
    for (const child of started.reverse()) await stopChild(child);
    rmSync(dir, { recursive: true, force: true });
  };

  try {
    if (kind === 'pulseaudio') {
      socket = path.join(dir, 'native');
      const script = path.join(dir, 'server.pa');
      writeFileSync(
        script,
        [
          `load-module module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
          `load-module module-null-sink sink_name=${FEED} rate=48000 sink_properties=device.description=${FEED}`,
          `load-module module-remap-source source_name=${MIC} master=${FEED}.monitor source_properties=device.description=${MIC}`,
          `load-module module-null-sink sink_name=${SPEAKERS} rate=48000 sink_properties=device.description=${SPEAKERS}`,
          `set-default-source ${MIC}`,
          `set-default-sink ${SPEAKERS}`,
          '',
        ].join('\n'),
      );
      started.push(
        launch(
          'pulseaudio',
          [
            '--daemonize=no',
            '-n',
            '--exit-idle-time=-1',
            '--use-pid-file=no',
            '--log-target=stderr',
            '-F',
            script,
          ],
          serverEnv,
          log,
        ),
      );
    } else {
      // PipeWire needs a session bus (WirePlumber); a private one.
      const bus = launch(
        'dbus-daemon',
        ['--session', '--nofork', '--print-address=1'],
        serverEnv,
        [],
      );
      started.push(bus);
      const address = await new Promise((resolve, reject) => {
        let text = '';
        bus.stdout.on('data', (d) => {
          text += d;
          if (text.includes('\n')) resolve(text.split('\n')[0].trim());
        });
        bus.on('exit', (code) => reject(new Error('dbus-daemon exited with ' + code)));
      });
      serverEnv.DBUS_SESSION_BUS_ADDRESS = address;
      started.push(launch('pipewire', [], serverEnv, log));
      await waitFor(() => existsSync(path.join(runtime, 'pipewire-0')), 'pipewire', log);
      started.push(launch('wireplumber', [], serverEnv, log));
      started.push(launch('pipewire-pulse', [], serverEnv, log));
      socket = path.join(runtime, 'pulse', 'native');
    }
    clientEnv.PULSE_SERVER = `unix:${socket}`;
    await waitFor(
      async () => {
        try {
          return (await pactl('info')).includes('Server Name');
        } catch {
          return false;
        }
      },
      `the ${kind} server`,
      log,
    );
    if (kind === 'pipewire') {
      await pactl(
        'load-module',
        'module-null-sink',
        `sink_name=${FEED}`,
        'rate=48000',
        `sink_properties=device.description=${FEED}`,
      );
      await pactl(
        'load-module',
        'module-remap-source',
        `source_name=${MIC}`,
        `master=${FEED}.monitor`,
        `source_properties=device.description=${MIC}`,
      );
      await pactl(
        'load-module',
        'module-null-sink',
        `sink_name=${SPEAKERS}`,
        'rate=48000',
        `sink_properties=device.description=${SPEAKERS}`,
      );
      await pactl('set-default-source', MIC);
      await pactl('set-default-sink', SPEAKERS);
      await waitFor(
        async () => (await pactl('get-default-source')).trim() === MIC,
        'the virtual microphone',
        log,
      );
    }
  } catch (e) {
    await stop();
    throw new Error(`${e.message}\n${log.join('').slice(-2000)}`);
  }

  const clientRun = (cmd, args) =>
    new Promise((resolve, reject) => {
      const child = launch(cmd, args, { ...serverEnv, ...clientEnv }, log);
      child.on('exit', (code) =>
        code === 0 ? resolve() : reject(new Error(`${cmd} exited with ${code}`)),
      );
    });

  return {
    kind,
    env: { ...clientEnv },
    log: () => log.join(''),
    pactl,
    // Small blocks, as a sound card's microphone delivers them: with paplay's
    // default two-second buffer the null sink renders ahead in large chunks
    // and the virtual microphone hands out sound in bursts, late.
    play: (file) => clientRun('paplay', [`--device=${FEED}`, '--latency-msec=20', file]),
    recordSpeakers(file) {
      const child = launch(
        'parecord',
        [`--device=${SPEAKERS}.monitor`, '--file-format=wav', '--rate=48000', '--channels=1', file],
        { ...serverEnv, ...clientEnv },
        log,
      );
      return {
        // parecord writes the WAV header's sizes when it ends on SIGINT.
        stop: () =>
          new Promise((resolve) => {
            if (child.exitCode !== null) return resolve();
            child.once('exit', () => resolve());
            child.kill('SIGINT');
          }),
      };
    },
    watchSpeakers() {
      // One recorder from before the sound is due: a wait that only looked
      // for quiet could pass before the sound had even started.
      const child = launch(
        'parecord',
        [`--device=${SPEAKERS}.monitor`, '--raw', '--format=s16le', '--channels=1', '--rate=48000'],
        { ...serverEnv, ...clientEnv },
        [],
      );
      let lastLoud = 0;
      child.stdout.on('data', (d) => {
        for (let i = 0; i + 1 < d.length; i += 2) {
          if (Math.abs(d.readInt16LE(i)) > 650) {
            lastLoud = Date.now();
            return;
          }
        }
      });
      return {
        async spokenThenQuiet(ms = 60000) {
          const end = Date.now() + ms;
          while (Date.now() < end) {
            if (lastLoud && Date.now() - lastLoud >= 1500) return;
            await new Promise((resolve) => setTimeout(resolve, 100));
          }
          throw new Error(
            lastLoud
              ? 'the playback sink never went quiet'
              : 'nothing was played on the playback sink',
          );
        },
        stop: () => stopChild(child),
      };
    },
    async sourceOutputs() {
      // Clients' capture streams only: not the remapped microphone's own
      // stream from its master, nor the tests' own recorders.
      const text = await pactl('list', 'source-outputs');
      return text
        .split(/\n(?=Source Output #)/)
        .filter(
          (block) =>
            block.startsWith('Source Output') &&
            !/\bClient: n\/a\b/.test(block) &&
            !/application\.name = "parecord"/.test(block),
        );
    },
    async removeAllDevices() {
      const modules = await pactl('list', 'short', 'modules');
      for (const line of modules.split('\n').reverse()) {
        if (/\tmodule-(remap-source|null-sink)\t/.test(line))
          await pactl('unload-module', line.split('\t')[0]);
      }
    },
    async removeMicrophone() {
      const modules = await pactl('list', 'short', 'modules');
      const line = modules
        .split('\n')
        .find((l) => l.includes('module-remap-source') && l.includes(`source_name=${MIC}`));
      if (!line) throw new Error('no virtual microphone module:\n' + modules);
      await pactl('unload-module', line.split('\t')[0]);
    },
    stop,
  };
}

async function waitFor(fn, what, log, ms = 30000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await fn()) return;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}: ${log.join('').slice(-1000)}`);
}
