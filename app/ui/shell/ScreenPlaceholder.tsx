import { SCREEN_TITLES, type ScreenName } from "./routeTable";

/** Stands in for a screen that is not built yet, so its route can be reached. */
export function ScreenPlaceholder({ screen }: { screen: ScreenName }) {
  return (
    <main className="screen" id="main-content" data-screen={screen}>
      <h1>{SCREEN_TITLES[screen]}</h1>
    </main>
  );
}
